#pragma once
// A page's pixels as the engine's pictures, made without the engine's own
// full-size copies. The engine copies every picture it is given, and its
// thresholding adds a grey page and a page of thresholds; a camera page is
// 48 MB a copy at 32 bits a pixel. Here the page's picture is built once,
// and its black-and-white form (what the engine's layout analysis reads) is
// made from it directly, so the engine is given only the small
// black-and-white page to copy and keeps the picture itself for its lines.
#include <opencv2/core.hpp>

struct Pix;

namespace vision::pagepixels {

// The engine's picture of 8-bit RGB or grey pixels, laid out as the engine
// lays out raw pixels it is given (RGB in a 32-bit word, alpha zero); null
// for other pixels. When `pixels` is the only reference to its buffer, the
// rows already converted are given back to the system as the picture
// grows, so the two never stand whole side by side; `pixels` must then not
// be read again (it is released on return). A buffer shared with anyone
// else, or not owned by the matrix, is left untouched.
Pix* pictureOf(cv::Mat& pixels);

// The page's black-and-white form as the engine's own thresholding makes
// it (Tesseract's Otsu method, its default: a threshold per channel over
// the whole page; a pixel is black when a channel with a clear foreground
// says so), bit for bit. 1 bit a pixel, the page's resolution; null for a
// picture that is not 8 or 32 bits a pixel.
Pix* blackAndWhite(Pix* page);

}  // namespace vision::pagepixels
