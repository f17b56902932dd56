#pragma once
// The PDF writer of every export (operations of VQPublic): one document's
// pages, or a list of pages, become one PDF at one of the six page sizes.
// The pages' pictures are made on a few threads and the file is written
// once, in page order, while they are.
//
// JPEG pages go into the PDF byte for byte (the page file for Original, the
// compressed bytes for Medium and Small); only a JPEG that a PDF cannot show
// as it is (CMYK, or turned by an EXIF orientation) is encoded again, upright.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"

class VqDoc;
class VqFile;
namespace coredata {
class ManagedObject;
}

class VQPublicPDF {
public:
    // A page image: JPEG bytes to embed, or else a decoded image to draw.
    struct PageImage {
        std::vector<std::uint8_t> jpeg;
        coreimage::ImagePtr image;
    };

    // The joined PDF of the document's pages, written into the export staging
    // folder as "<name>_yyyyMMdd.pdf" (the name in its safe file-name form; a
    // name already taken there gets "(n)" before ".pdf"). Page style is the
    // page-size index, size style 0 Original, 1 Medium, 2 Small (any other
    // value leaves every page out). "" when nothing could be written. `name`
    // is not read.
    static std::string DocChangeToPdfWithName(const std::string& name, const std::shared_ptr<VqDoc>& doc,
                                              std::uint64_t pageStyle, std::uint64_t sizeStyle);
    // The joined PDF of the pages among the items, in item order, written as
    // "yyyy_MM_dd.pdf" into the staging folder; other items are skipped.
    static std::string DocChangeToPdfWithName(const std::string& name,
                                              const std::vector<std::shared_ptr<coredata::ManagedObject>>& items,
                                              std::uint64_t pageStyle, std::uint64_t sizeStyle);

    // One page of the page style with the image centred on white, scaled down
    // to fit and never enlarged; written as "<name>.pdf" in the document's page
    // directory, or in the staging folder without a document ("<name>(n).pdf"
    // when taken). The path, or "" when it could not be written.
    static std::string ReturnPdfpagebyImage(const PageImage& image, const std::string& name,
                                            const std::shared_ptr<VqDoc>& doc, std::uint64_t pageStyle);

    // Every page of the inputs in order, each with its own media box and
    // content as it is, into one file at path (written aside and renamed into
    // place). An input that cannot be opened is logged and skipped. The path,
    // or "" when the output could not be written.
    static std::string joinPDF(const std::vector<std::string>& paths, const std::string& path);

    // The image a page is drawn with by the size style: the page file's bytes
    // (Original), its compression to the page file's size (Medium) or to 0.4
    // of it (Small); the "doc_loading" image when the page file cannot be
    // read. Nothing for another size style.
    static std::optional<PageImage> pageImage(const std::shared_ptr<VqFile>& file, std::uint64_t sizeStyle);
};
