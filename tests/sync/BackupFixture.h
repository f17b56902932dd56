#pragma once
// A library on disk and in the store (see FileStoreFixture) for the backup tests.
#include "tests/filestore/FileStoreFixture.h"

class BackupFixture : public FileStoreFixture {};
