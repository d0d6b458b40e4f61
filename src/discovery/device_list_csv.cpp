/*
 * Builds the device list as CSV text in memory, captions first, then the rows of ListedDevices,
 * and saves it in one go.
 */
#include "discovery/device_list_csv.h"

#include <cstdint>

#include "core/csv_field.h"
#include "core/result_codes.h"
#include "core/text_file.h"
#include "discovery/device_row.h"

namespace orvane {

std::string DeviceListCsv(const CDeviceList& list, std::string (*cell)(std::string_view)) {
    std::string text;
    // A generic lambda, so that captions and row texts can share it whatever their container
    // types. `rewrite` is false for the captions, which keeps `cell` away from them.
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
    return SaveTextFile(path, DeviceListCsv(list));
}

} // namespace orvane
