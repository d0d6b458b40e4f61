/*
 * A line edit that accepts dotted IPv4 text and converts it to and from a 32-bit address in
 * network byte order. The validator lets unfinished text through while the user types, so reading
 * goes through ParseDottedFields, which turns any text into an address.
 */
#include "discovery/views/ipv4_edit.h"

#include <QRegularExpressionValidator>
#include <arpa/inet.h>

#include "core/ipv4_text.h"

namespace orvane::views {

Ipv4Edit::Ipv4Edit(QWidget* parent) : QLineEdit(parent) {
    // Up to four fields of up to three digits; each field's value is checked on reading.
    static const QRegularExpression kDotted(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?\.){0,3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)?$)");
    setValidator(new QRegularExpressionValidator(kDotted, this));
    setPlaceholderText(QStringLiteral("0.0.0.0"));
    setMaxLength(15);
}

std::uint32_t Ipv4Edit::Address() const {
    return ParseDottedFields(text());
}

void Ipv4Edit::SetAddress(std::uint32_t netOrder) {
    setText(QString::fromStdString(FormatIpv4(netOrder)));
}

std::uint32_t ParseDottedFields(const QString& text) {
    const QStringList fields = text.split(QLatin1Char('.'));
    std::uint32_t host = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        if (i < fields.size()) {
            bool ok = false;
            value = fields[i].toUInt(&ok);
            if (!ok || value > 255)
                value = 0;
        }
        host = (host << 8) | value;
    }
    return htonl(host);
}

} // namespace orvane::views
