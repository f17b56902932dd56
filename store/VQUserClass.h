#pragma once
// The file store: the only writer of the document tree on disk. Where every
// directory lies, how page files are named, listings, unique names, and (in
// the record half) saving, rewriting, deleting, moving and copying pages,
// documents and folders.
//
//   Documents/Documents/<docPk>/                      top-level document pages
//   Documents/Folders/<folder>/<docPk>/               a document in a folder
//   Documents/Folders/<folder>/sub_Folder/<sub>/...   sub-folders
//
// A page "20240315093012" + page-size digit + three-digit order + ".jpg" has
// ".original_", ".placeholder_" (thumbnail) and ".crop_" siblings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VQUserClass {
public:
    // Paths of the tree; the directories marked so are created on access.
    static std::string MainFilePath();
    static std::string FolderPath();       // created
    static std::string DocumentPath();     // created
    static std::string SignaturePath();    // created
    static std::string ocrSharePath();     // created
    static std::string lumadocPath();      // created (backup staging)
    static std::string lumadocZIPPath();
    static std::string shareFolderPath();  // created (export staging)
    static std::string shareZIPPath();

    // Entry names without ".DS_Store" and without originals, thumbnails and PDFs.
    static std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path);
    static std::vector<std::string> FullPathcontentsOfDirectoryAtPath(const std::string& path);
    // The whole tree below a path; "sub_Folder" containers and ".icloud"
    // placeholders are descended into but left out; a ".jpg" path gives nothing.
    // Nothing when the path cannot be listed.
    static std::optional<std::vector<std::string>> returnContentArrayWithPath(const std::string& path);
    static std::vector<std::string> DocContainPDF(const std::string& directory);
    static bool CanCreateFolderPath(const std::string& path);  // nothing exists there
    static bool CreatePath(const std::string& path);           // NO when something exists
    static bool CreateDocByPath(const std::string& path);      // YES when something exists
    static bool NewDocsByPath(const std::string& path);        // the same
    // The three-digit order of a page name ("000".."999"); above 999 the plain number.
    static std::optional<std::string> ImageName(std::int64_t order);

    // The directory name of a folder named by the user: the name itself when it
    // is a safe path component, else a safe stand-in (the folder keeps its name).
    static std::string folderDirectoryName(const std::string& folderName);

    // Unique names on disk: a last path component free in the path's directory.
    static std::string ReturnNewName(const std::string& path);
    static std::string ReturnNewPath(const std::string& path);
    // The smallest free number for the name among the names.
    static std::int64_t findInterspaceWithPathArray(const std::vector<std::string>& names, const std::string& name);
    static std::string returnFinal(const std::string& text);
    // The part of a numbered name before its "(n)".
    static std::string nameBase(const std::string& name);
    // The record rule over the names of the live siblings (and, for folders, a
    // test of whether a directory name is taken on disk).
    static std::string uniqueSiblingName(const std::vector<std::string>& liveSiblingNames, const std::string& proposed,
                                         const std::string& directoryToCheck = "");
};
