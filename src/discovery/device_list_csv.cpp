#include "discovery/device_list_csv.h"

#include <cstdint>
#include <span>

#include "core/csv_field.h"
#include "core/replace_file.h"
#include "core/result_codes.h"
#include "discovery/device_row.h"

namespace orvane {

std::string DeviceListCsv(const CDeviceList& list, std::string (*cell)(std::string_view)) {
    std::string text;
    const auto appendLine = [&](const auto& fields, bool rewrite) {
        for (std::size_t c = 0; c < fields.size(); ++c) {
            if (c > 0)
                text.push_back(',');
            const std::string_view field = fields[c];
            if (rewrite && cell)
                AppendCsvField(cell(field), text);
            else
                AppendCsvField(field, text);
        }
        text.append("\r\n");
    };
    appendLine(kDeviceColumnCaptions, false);
    for (const DeviceInfo* device : ListedDevices(list))
        appendLine(DeviceRowTexts(*device), true);
    return text;
}

int SaveDeviceListCsv(const CDeviceList& list, const std::filesystem::path& path) {
    const std::string text = DeviceListCsv(list);
    ReplacementFile file(path);
    if (!file.Open())
        return kFileCannotOpen;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!file.Write(bytes) || !file.Flush() || !file.Commit())
        return kFileShortWrite;
    return 0;
}

} // namespace orvane
