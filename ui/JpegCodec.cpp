// JPEG through libjpeg, decoded straight into the pixmap's rows as opaque
// BGRA. libjpeg reports fatal errors by longjmp, so nothing with a
// destructor lives between setjmp and the calls that may jump.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "ui/Codecs.h"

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

// Reads the header and every line into `pixmap`, which the caller sized
// from the header through `allocate`. Returns false with err.message set.
bool Decode(jpeg_decompress_struct& info, ErrorManager& err, const u8* data, size_t size, TPixmap& pixmap) {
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
    if (!TPixmap::SizeAllowed(info.image_width, info.image_height)) {
        std::snprintf(err.message, sizeof err.message, "picture too large");
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    pixmap = TPixmap(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (pixmap.Empty()) {
        std::snprintf(err.message, sizeof err.message, "out of memory");
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixmap.Row(static_cast<int>(info.output_scanline)));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    pixmap.MarkDirty();
    return true;
}

}  // namespace

bool DecodeJpeg(const u8* data, size_t size, TPixmap& out, std::string& error) {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    TPixmap pixmap;
    bool ok = Decode(info, err, data, size, pixmap);
    jpeg_destroy_decompress(&info);
    if (!ok) {
        error = err.message;
        return false;
    }
    out = std::move(pixmap);
    return true;
}
