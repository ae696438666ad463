// JPEG through libjpeg, decoded straight into the caller's rows as opaque
// BGRA (already premultiplied). libjpeg reports fatal errors by longjmp, so
// nothing with a destructor lives between setjmp and the calls that may jump.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "codecs/Picture.h"

namespace {

// A damaged file may hold endless scans or warnings; past these it is refused.
constexpr int MaxScans = 500;
constexpr int MaxWarnings = 1000;

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, err->message);
    longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && ++err->warnings > MaxWarnings) {
        std::snprintf(err->message, sizeof err->message, "too many damaged parts");
        longjmp(err->jump, 1);
    }
}

void OnProgress(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > MaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(err->message, sizeof err->message, "too many scans");
        longjmp(err->jump, 1);
    }
}

// Reads the header, asks for the rows and reads every line into them.
// Returns false with err.message set, or with `refused` when the caller
// did not give rows (its own error is then kept).
bool Decode(jpeg_decompress_struct& info, ErrorManager& err, const u8* data, size_t size,
            const TPictureAllocator& allocate, std::string& error, bool& refused) {
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        std::snprintf(err.message, sizeof err.message, "CMYK pictures are not supported");
        return false;
    }
    // No scaling is asked for: the output is the picture's own size.
    TPictureRows rows = allocate(static_cast<int>(info.image_width), static_cast<int>(info.image_height), error);
    if (!rows.First) {
        refused = true;
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    auto* first = reinterpret_cast<u8*>(rows.First);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = first + static_cast<size_t>(info.output_scanline) * rows.Stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool DecodeJpeg(const u8* data, size_t size, const TPictureAllocator& allocate, std::string& error) {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    bool refused = false;
    bool ok = Decode(info, err, data, size, allocate, error, refused);
    jpeg_destroy_decompress(&info);
    if (!ok && !refused) error = err.message;
    return ok;
}
