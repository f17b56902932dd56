#pragma once
// An error from the object store: a domain, a code, a message and extra
// information, printed the way the platform prints its errors.
#include <string>

#include "platform/foundation/Value.h"

namespace coredata {

struct Error {
    std::string domain = "NSCocoaErrorDomain";
    int code = 0;
    std::string message;
    foundation::Dictionary userInfo;

    // Error Domain=<domain> Code=<code> "<message>" UserInfo={key=value, ...}
    std::string description() const;
    // {key = value; ...}
    std::string userInfoDescription() const;
};

// Codes used by the store (the SQLite result code travels in the user info).
enum ErrorCode {
    kErrorStoreUnavailable = 134060,   // no store behind the context
    kErrorStoreOpen = 134080,          // the store file could not be opened or migrated
    kErrorSQLite = 134180,             // a statement failed
    kErrorUnknownEntity = 134020,      // no entity of that name in the model
    kErrorInvalidPredicate = 134000,   // the predicate did not parse or names an unknown key
    kErrorInvalidSort = 134001,        // a sort key that is not an attribute
    kErrorInvalidProperty = 134002,    // a property to fetch that is neither an attribute nor a to-one
    kErrorCrossStore = 134010,         // objects of two stores related or deleted across
    kErrorSeed = 134110,               // the mirrored store could not be seeded
};

}  // namespace coredata
