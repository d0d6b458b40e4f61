#pragma once
// An IPv4 address box: four decimal fields of 0 to 255 in dotted form. Empty fields read as 0,
// so an empty box gives 0.0.0.0, as the settings form and the Add dialog expect.

#include <QLineEdit>
#include <cstdint>

namespace orvane::views {

class Ipv4Edit final : public QLineEdit {
    Q_OBJECT
public:
    explicit Ipv4Edit(QWidget* parent = nullptr);

    // The address in network byte order.
    [[nodiscard]] std::uint32_t Address() const;
    void SetAddress(std::uint32_t netOrder);
};

// "a.b.c.d" with each field 0..255, missing or empty fields 0; nullopt-free: anything the
// box's validator lets through parses. Network byte order.
std::uint32_t ParseDottedFields(const QString& text);

} // namespace orvane::views
