#pragma once
// A sink that takes pictures row by row into one row it keeps, so that a
// fuzz target drives a reader's row path as well as its whole-picture path.
#include <memory>
#include <new>

#include "image/picture_sink.h"

class FuzzRowSink final : public PictureSink {
public:
    Image* startPicture(int, int, int) override { return nullptr; }
    bool takesRows(int, int, int) const override { return true; }
    bool startRows(int width, int height, int components) override {
        row_.reset(new (std::nothrow) Image(width, 1, components, 1));
        left_ = height;
        return row_ && row_->valid();
    }
    unsigned char* nextRow() override { return left_ > 0 ? row_->pixel(0, 0) : nullptr; }
    bool rowWritten() override { return left_-- > 0; }

private:
    std::unique_ptr<Image> row_;
    int left_ = 0;
};
