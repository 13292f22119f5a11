#pragma once
// The calls every libjpeg source of this program shares: its feeds never
// suspend, so all that differs between them is how the next bytes come.
#include <cstdio>

#include <jpeglib.h>

// Sets `source` up, its buffer empty, for a feed whose `fill` always gives
// more bytes (end-of-image markers once its data is over): skips go through
// `fill`, restart markers are found again by libjpeg's own means, and there
// is nothing to set up or tear down.
void useJpegSourceCalls(jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr));
