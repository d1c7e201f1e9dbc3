// SPDX-License-Identifier: MIT
// JPEG pictures in gray through libjpeg.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

#include "ReaderParts.h"
#include "SymbolReader.h"

namespace tessmaru {
namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

} // namespace

TGrayPicture DecodeJpeg(const TBytes& f)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    TGrayPicture p;
    // Nothing with a destructor lives between the setjmp and the longjmp but p,
    // whose pixels are assigned before the first call that can jump.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        damaged("JPEG");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, f.data(), static_cast<unsigned long>(f.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_GRAYSCALE;
    if (static_cast<std::uint64_t>(info.image_width) * info.image_height > mostPixels) {
        jpeg_destroy_decompress(&info);
        damaged("JPEG");
    }
    p.Width = static_cast<std::int32_t>(info.image_width);
    p.Height = static_cast<std::int32_t>(info.image_height);
    p.Pixels.assign(static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height), 255);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = p.Pixels.data() + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(p.Width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return p;
}

} // namespace tessmaru
