#pragma once
// New pages whose files are written off the main thread, in two halves: the
// files first (any thread), then the row (main thread). Saving through
// VQUserClass::SaveFileDataWithFolder does both at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"

class VqDoc;
class VqFile;

namespace newpage {

// Names the page file of an order by the naming rule
// (pagenames::pageFileName), `secondsLater` than the time it was made at
// (a clash takes the next second). Made on the main thread (it reads the
// time and the page-size setting), called on any.
using FileNamer = std::function<std::string(std::int64_t order, int secondsLater)>;
FileNamer fileNamer();

struct WrittenFiles {
    std::string dir, name, originalName, placeholderName;
};

// Writes the page, ".original_" and ".placeholder_" files (the last two when
// their bytes are given) into the directory under the first free name from
// `order` on, each created exclusively (any thread). Nothing when the page's
// bytes are empty or its file could not be written.
std::optional<WrittenFiles> writeFiles(const std::string& dir, const FileNamer& namer, std::int64_t order,
                                       const std::vector<std::uint8_t>& image,
                                       const std::vector<std::uint8_t>& originImage,
                                       const std::vector<std::uint8_t>& placeholder);

// The row of written files (main thread); the row still needs its key,
// document, isSave, isCover and userID. A document deleted meanwhile, or a
// store that takes no row, gets none, and the files go.
std::shared_ptr<VqFile> addRow(const std::shared_ptr<VqDoc>& doc, std::int64_t order, const WrittenFiles& files);

// The placeholder's bytes of a page of these bytes (any thread): the picture
// 100 wide, as the page's thumbnail is made. A JPEG is decoded only at the
// smallest of its reduced sizes still that wide (the bytes are the app's own,
// without an orientation tag).
std::vector<std::uint8_t> placeholderData(const std::vector<std::uint8_t>& pageBytes);
// The same from the picture those bytes were encoded from: shrunk straight
// to the placeholder's size (by area), so that the page is not decoded
// again; the size follows the page's header. From the bytes when the
// picture is smaller than the placeholder.
std::vector<std::uint8_t> placeholderData(const std::vector<std::uint8_t>& pageBytes, const coreimage::Image& picture);

}  // namespace newpage
