#pragma once
// The model "Lumadoc": the entities VqFolder, VqDoc, VqFile and Setting with
// their attributes and relationships. New rows get "" as parent key and "0"
// as `isDelete`; Booleans of folders, documents and pages start as NO.
#include <memory>

#include "platform/cloud/JournalRecords.h"
#include "platform/coredata/Model.h"

std::shared_ptr<const coredata::ManagedObjectModel> LumadocModel();

// The attributes whose text becomes a path component (keys name directories,
// page names and their siblings name files): what comes from outside must
// give a safe component there, or nothing.
const cloud::PathAttributes& LumadocPathAttributes();
