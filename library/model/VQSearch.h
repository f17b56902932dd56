#pragma once
// Search by name: the folders and documents whose name holds the text,
// ignoring case, in the whole library or inside one folder and every folder
// below it, narrowed to all items, folders or documents. Deleted rows never
// match, the Starred folder is never a result, and searching it finds the
// starred documents wherever they are filed. Results come in the order they
// were collected (each fetch newest change first); they are not sorted as a
// whole. No UI; main thread only.
#include <memory>
#include <string>

#include "library/model/VQPublicLists.h"

class VqFolder;

class VQSearch {
public:
    enum class Scope { AllFiles, Folders, Docs };
    // folder null: the whole library.
    static VQListItems search(const std::shared_ptr<VqFolder>& folder, const std::string& text, Scope scope);
    // Whether the scope bar shows for the folder: the whole library, or a
    // folder that is not Starred and may hold folders.
    static bool showsScopes(const std::shared_ptr<VqFolder>& folder);
};
