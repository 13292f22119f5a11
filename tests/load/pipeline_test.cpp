// The pipeline's course: failures that come at once, a reader that fails in
// the middle of a band, a stop while the worker decodes, and the progress.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "load/decode_worker.h"
#include "load/panorama_load.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/png_chunks.h"
#include "tests/load/band_reader.h"
#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "viewer/tile_source_factory.h"
#include "viewer/zylinder_panorama.h"

namespace {

std::unique_ptr<ZylinderPanorama> newPanorama(int edge = 16, int border = 1) {
    return std::make_unique<ZylinderPanorama>(edge, border, GL_LINEAR);
}

BandPlan plan(int width, int height, int band) {
    BandPlan p;
    p.width = width;
    p.height = height;
    p.band = band;
    return p;
}

TEST(PanoramaLoad, FailsAtOnceWithoutANameOrTilesForTheMode) {
    const struct {
        const char* name;
        int border;
    } cases[] = {{nullptr, 1}, {"picture.jpg", 3}, {"picture.tga", -1}};
    for (const auto& c : cases) {
        CapturedMessages messages("f");
        PanoramaLoad load(c.name, newPanorama(16, c.border));
        EXPECT_EQ(load.state(), PanoramaLoad::State::Failed) << (c.name ? c.name : "null");
        EXPECT_EQ(load.failure(), LoadFailure::Unreadable);
        EXPECT_EQ(load.advance(10.0), PanoramaLoad::State::Failed);
        EXPECT_FALSE(load.takePanorama());
        // A mode the option accepts but no tiles exist for tells the developer.
        if (c.border == 1) continue;
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].text, "PanoramaLoad: no tiles for border mode " + std::to_string(c.border) + "\n");
    }
}

TEST(PanoramaLoad, MissingFileFails) {
    REQUIRE_GL_CONTEXT();
    PanoramaLoad load("/nonexistent/picture.jpg", newPanorama());
    EXPECT_EQ(load.finish(), PanoramaLoad::State::Failed);
    EXPECT_EQ(load.failure(), LoadFailure::Unreadable);
    EXPECT_EQ(load.name(), "/nonexistent/picture.jpg");
    // The reader's cause travels with the failure, for the box to say.
    EXPECT_EQ(load.readFailure().kind, ReadFailureKind::CannotOpen);
    EXPECT_NE(load.readFailure().reason.find("cannot be opened"), std::string::npos) << load.readFailure().reason;
}

// The reader is chosen on the worker, by content then name, as readImage
// chooses it: bytes no reader knows fail the load with readImage's reason.
TEST(PanoramaLoad, UnknownFormatFailsWithTheReason) {
    REQUIRE_GL_CONTEXT();
    TempFile file("picture.bmp", {'B', 'M', 0, 0});
    PanoramaLoad load(file.path(), newPanorama());
    EXPECT_EQ(load.finish(), PanoramaLoad::State::Failed);
    EXPECT_EQ(load.failure(), LoadFailure::Unreadable);
    EXPECT_EQ(load.readFailure().kind, ReadFailureKind::UnknownFormat);
    EXPECT_EQ(load.readFailure().reason,
              "This is not a picture this viewer reads: it reads JPEG, PNG, TIFF and TGA files.");
}

// A reader that gives up part-way through, after some tile rows have been
// cut and uploaded, or inside the very first band.
TEST(PanoramaLoad, ReaderFailingInTheMiddleOfABandFailsTheLoad) {
    REQUIRE_GL_CONTEXT();
    const struct {
        int band;
        int failAfterRows;
    } cases[] = {{16, 100}, {16, 0}, {1, 199}, {200, 150}};
    for (const auto& c : cases) {
        BandPlan p = plan(120, 200, c.band);
        p.failAfterRows = c.failAfterRows;
        PanoramaLoad load("band-error.jpg", std::make_unique<BandReader>(p), emptySource(), newPanorama());
        EXPECT_EQ(load.finish(), PanoramaLoad::State::Failed) << "failing after " << c.failAfterRows;
        EXPECT_EQ(load.failure(), LoadFailure::Unreadable);
        EXPECT_FALSE(load.takePanorama());
    }
}

// A stop asked for while the worker is busy ends it: by cancel, or by the
// end of the load object itself, which joins the worker. A reader slow to
// end after the stop is waited for, never left running: it has returned
// once the load object is gone.
TEST(PanoramaLoad, StopWhileTheWorkerDecodesEndsIt) {
    REQUIRE_GL_CONTEXT();
    for (const bool destroyOnly : {false, true}) {
        SCOPED_TRACE(destroyOnly ? "destroyed" : "cancelled");
        std::atomic<int> told{0};
        std::atomic<bool> returned{false};
        BandPlan p = plan(64, 64, 20);
        p.holdAfterFirstBand = true;
        p.lingerMs = 100;
        auto load = std::make_unique<PanoramaLoad>("held.jpg", std::make_unique<BandReader>(p, &told, &returned),
                                                   emptySource(), newPanorama());
        // Upload what the first band allows, so the stop comes mid-load.
        while (told.load() == 0) load->waitForWork(10);
        EXPECT_EQ(load->advance(1e9), PanoramaLoad::State::Loading);
        EXPECT_GT(load->progress(), 0.0f);
        EXPECT_LT(load->progress(), 1.0f);
        if (!destroyOnly) {
            load->cancel();
            EXPECT_EQ(load->state(), PanoramaLoad::State::Failed);
            EXPECT_EQ(load->advance(1e9), PanoramaLoad::State::Failed);
        }
        // Held until stopped: only the end of the load object stops it here.
        if (destroyOnly) {
            EXPECT_FALSE(returned.load()) << "the reader ended without a stop";
        }
        load.reset();
        EXPECT_TRUE(returned.load()) << "the worker was left running";
    }
}

// A stop asked for after the reader's last look at it ends the load as
// stopped all the same, whether the picture is cut whole or kept as levels:
// never as a load read to the end, nor as one out of memory.
TEST(DecodeWorker, AStopTheReaderDidNotSeeStillEndsTheLoadAsStopped) {
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        std::atomic<int> told{0};
        BandPlan p = plan(1024, 512, 64);
        p.holdAfterFirstBand = true;
        p.finishAfterStop = true;
        StreamSettings settings;
        settings.possible = streamed;
        settings.textureBudget = 1u << 20;
        settings.storeBudget = 1u << 30;
        settings.ring = 1;
        ASSERT_EQ(loadsStreamed(settings, 256, 1024, 512, 3), streamed);
        DecodeWorker worker(std::make_unique<BandReader>(p, &told), emptySource(), makeTileSource(1), 256, nullptr,
                            settings);
        while (told.load() == 0) worker.waitForWork(10);
        worker.requestStop();
        for (int i = 0; i < 500 && !worker.progress().finished; ++i) {
            while (worker.takeRow()) {
            }
            worker.waitForWork(10);
        }
        const DecodeProgress progress = worker.progress();
        ASSERT_TRUE(progress.finished);
        EXPECT_EQ(progress.failure, LoadFailure::Unreadable);
        EXPECT_EQ(progress.readFailure.kind, ReadFailureKind::Stopped) << progress.readFailure.reason;
    }
}

// The progress grows with every tile row uploaded, from 0 to 1.
TEST(PanoramaLoad, ProgressGrowsRowByRowToOne) {
    REQUIRE_GL_CONTEXT();
    PanoramaLoad load("rows", std::make_unique<BandReader>(plan(100, 100, 10)), emptySource(), newPanorama());
    EXPECT_EQ(load.progress(), 0.0f);
    std::vector<float> seen;
    // A budget of nothing uploads one tile row per call.
    while (load.advance(0.0) == PanoramaLoad::State::Loading) {
        if (seen.empty() || load.progress() != seen.back()) seen.push_back(load.progress());
        load.waitForWork(10);
    }
    ASSERT_EQ(load.state(), PanoramaLoad::State::Loaded);
    EXPECT_EQ(load.progress(), 1.0f);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    // 100 rows in 14-texel content: 8 tile rows, each a step of its own.
    size_t between = 0;
    for (const float share : seen) between += share > 0.0f && share < 1.0f;
    EXPECT_GE(between, 7u);
}

// The coverage is decided once the whole file is read: a PNG may keep its
// panorama metadata after the pixels, which the worker reads last.
TEST(PanoramaLoad, CoverageComesFromTheMetadataWhereverTheFileKeepsIt) {
    REQUIRE_GL_CONTEXT();
    const std::string half =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\""
        " GPano:FullPanoWidthPixels=\"74\" GPano:CroppedAreaImageWidthPixels=\"37\"/></rdf:RDF></x:xmpmeta>";
    EncodedFixtures fixtures;
    const Bytes png = readFileBytes(fixtures.make("pnmtopng rgb.ppm > f.png", "f.png"));
    const Bytes chunk = itxtChunk("XML:com.adobe.xmp", half);
    const struct {
        const char* where;
        Bytes file;
        float requested;
        double degrees;
    } cases[] = {
        {"no metadata", png, 0.0f, 360.0},
        {"metadata before the pixels", withChunkAfterHeader(png, chunk), 0.0f, 180.0},
        {"metadata after the pixels", withChunkBeforeEnd(png, chunk), 0.0f, 180.0},
        {"-hfov over the metadata", withChunkBeforeEnd(png, chunk), 90.0f, 90.0},
    };
    for (const auto& c : cases) {
        TempFile file("coverage.png", c.file);
        std::unique_ptr<ZylinderPanorama> panorama = newPanorama();
        panorama->requestedCoverage = c.requested;
        PanoramaLoad load(file.path(), std::move(panorama));
        ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded) << c.where;
        const std::unique_ptr<ZylinderPanorama> loaded = load.takePanorama();
        EXPECT_FLOAT_EQ(loaded->coverage, static_cast<float>(c.degrees)) << c.where;
        // The wall is as long as the picture is wide, in picture heights.
        EXPECT_NEAR(loaded->arc, c.degrees * M_PI / 180.0, 1e-6) << c.where;
        EXPECT_NEAR(loaded->radius * loaded->arc, static_cast<double>(kFixtureWidth) / kFixtureHeight, 1e-5) << c.where;
    }
}

}  // namespace
