#pragma once
// Export staging: before any delivery the share sheet turns its ticked items
// into files in the staging folder "Lumadoc_share" (Documents), or into the
// zip "Lumadoc_share.zip", and lists their paths in delivery order. The share
// sheet owns one of these, sets the choices and calls dealSelectArray() behind
// its activity overlay before each delivery. Main thread.
//
//   item       PDF                                   JPEG
//   document   <name>_yyyyMMdd.pdf                   <name><MM_dd HH_mm_ss>/<page files>
//   pages      yyyy_MM_dd.pdf, all ticked pages       <page file> each
//   folder     <folder>/<doc>_yyyyMMdd.pdf,           <folder>/<doc>/<page files>,
//              <folder>/<sub>/... recursively         <folder>/<sub>/<doc>/...
//
// Names are the records' names in their safe file-name form; a name taken in
// its directory is numbered before the extension ("Invoice_20240501(1).pdf").
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VqDoc;
class VqFile;
class VqFolder;
namespace coredata {
class ManagedObject;
}

class VQShareStaging {
public:
    // The ticked documents, pages and folders, in ticking order.
    std::vector<std::shared_ptr<coredata::ManagedObject>> selectArray;
    std::uint64_t selectFormatStyle = 0;  // 0 PDF, 1 JPEG
    std::uint64_t selectPageStyle = 1;    // page-size index 0-5
    std::uint64_t selectSizeStyle = 0;    // 0 Original, 1 Medium, 2 Small
    bool compressSwitchOn = false;        // the main panel's zip switch
    bool emailcompressSwitchOn = false;   // the e-mail panel's zip switch

    // The staged files in delivery order, only files that were written.
    std::vector<std::string> AttachmentPath;
    // File contents for printing; emptied by each run.
    std::vector<std::vector<std::uint8_t>> AttachmentData;

    // Empties the staging folder and stages the selection; with a zip switch
    // on, zips the staging folder into "Lumadoc_share.zip" (which then is the
    // one attachment) and removes the folder. False when nothing was staged:
    // the caller reports an error and delivers nothing.
    bool dealSelectArray();

    // Writes one page as JPEG at filePath (numbered when taken) by the size
    // style: a copy of the page file (Original), or the page image compressed
    // to the page file's size (Medium) or to 0.4 of it (Small). The path
    // written, or "" when nothing was (no page file for Original, another
    // size style, a failed write).
    std::string dealFiles(const std::shared_ptr<VqFile>& file, const std::string& filePath);

    // Stages a sub-folder tree under the parent's staging directory.
    void AttachmentFolder(const std::shared_ptr<VqFolder>& folder, const std::string& fatherPath);

private:
    void stageDocument(const std::shared_ptr<VqDoc>& doc);
    void stageFolder(const std::shared_ptr<VqFolder>& folder, const std::string& parentPath);
    void stageDocumentInFolder(const std::shared_ptr<VqDoc>& doc, const std::string& folderPath);
    void stagePagesInto(const std::shared_ptr<VqDoc>& doc, const std::string& directory);
    bool zipStagingFolder();

    // Folders staged in the current folder walk: a loop of parent links stages each once.
    std::set<std::string> visitedFolders_;
};
