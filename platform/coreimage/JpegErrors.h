#pragma once
// libjpeg's fatal errors as a jump back to the caller's setjmp, and its
// warnings kept off stderr. Between setjmp and the jump only plain C state.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace coreimage {

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;

    // The handler for cinfo.err; setjmp(jump) comes next in the caller.
    jpeg_error_mgr* install() {
        jpeg_std_error(&base);
        base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); };
        base.output_message = [](j_common_ptr) {};
        return &base;
    }
};

}  // namespace coreimage
