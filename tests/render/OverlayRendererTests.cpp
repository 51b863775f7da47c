#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Reelcore/platform/Drawing.h"
#include "Reelcore/platform/YuvImage.h"
#include "Reelcore/render/CaptionTypesetter.h"
#include "Reelcore/render/OverlayRenderer.h"
#include "support/Captions.h"

using namespace reelcore;

namespace {

using testsupport::caption;

const FrameGeometry appStore({1179, 2556}, {886, 1920}, FitMode::fit, OutputLayout::appStore());
const std::string watermarkText = "Made with Reelsmith";
const FrameGeometry social({1179, 2556}, {1080, 1920}, FitMode::fit, OutputLayout::social(watermarkText));
const FrameGeometry socialPlain({1179, 2556}, {1080, 1920}, FitMode::fit, OutputLayout::social());

TapMarker tapAt(double time, double x, double y) {
    TapMarker t;
    t.time = time;
    t.x = x;
    t.y = y;
    return t;
}

platform::RgbaImage frameOf(const FrameGeometry& g, const platform::Color& color) {
    platform::RgbaImage frame(int(g.outputSize.width), int(g.outputSize.height));
    fill(frame, color);
    return frame;
}

platform::RgbaImage composed(const OverlayRenderer& overlays, const platform::RgbaImage& base, double t) {
    platform::RgbaImage frame = base.clone();
    overlays.composite(frame, t);
    return frame;
}

int red(const platform::RgbaImage& image, double x, double y) { return platform::pixel::red(image.at(int(x), int(y))); }

// The first and last rows of column x whose red is above `level`; {-1, -1} when none is.
std::pair<int, int> brightRows(const platform::RgbaImage& image, int x, int level) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (platform::pixel::red(image.at(x, y)) > level) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

const std::vector<int> noCards;

}  // namespace

TEST(OverlayRenderer, NothingToDraw) {
    Overlays overlays;
    overlays.captions = {caption(" \n\t", 0, 5), caption("Same time", 2, 2), caption("Backwards", 3, 1)};
    OverlayRenderer renderer(overlays, appStore, std::nullopt);
    EXPECT_TRUE(renderer.cards().empty());
    EXPECT_TRUE(renderer.isEmpty());
    EXPECT_EQ(renderer.canvas(), (RectI{0, 0, 886, 1920}));
    const platform::RgbaImage base = frameOf(appStore, platform::Color{0.3, 0.5, 0.7, 1});
    platform::RgbaImage frame = composed(renderer, base, 2.5);
    for (auto [x, y] : {std::pair{0, 0}, {443, 960}, {885, 1919}, {443, 140}}) EXPECT_EQ(frame.at(x, y), base.at(x, y));
    EXPECT_EQ(renderer.steadyKey(2.5), noCards);
}

TEST(OverlayRenderer, SizesFollowTheShortSide) {
    OverlayRenderer renderer(Overlays{}, appStore, std::nullopt);
    EXPECT_EQ(renderer.discSize(), 84);  // 0.095 × 886
    EXPECT_EQ(renderer.ringSize(), 193);
    EXPECT_EQ(renderer.disc().width(), 137);  // ceil(1.3 × 1.25 × 84)
    EXPECT_EQ(renderer.ring().width(), 199);
    EXPECT_FALSE(renderer.watermark());
}

// A top caption from 2.0 to 3.0 s: it slides down and fades in until 2.28 s, stays until 2.78 s
// and fades out, without moving, until 3.0 s.
TEST(OverlayRenderer, CardTimeline) {
    Overlays overlays;
    overlays.captions = {caption("  Plan trips with your friends \n", 2.0, 3.0)};
    OverlayRenderer renderer(overlays, appStore, std::nullopt);
    ASSERT_EQ(renderer.cards().size(), 1u);
    const platform::RgbaImage black = frameOf(appStore, platform::Color{0, 0, 0, 1});
    const double slide = 0.016 * 886;
    const int top = 131;       // round(0.068 × 1920)
    const int card = 247;      // the light card's 0.97 white over black
    const double x = 443;      // the top padding holds no text
    auto eased = [](double t) { return 1 - std::pow(1 - (t - 2.0) / 0.28, 3); };

    struct Case {
        double t;
        std::optional<std::vector<int>> key;
        double top;  // the card's top edge; NAN: not drawn
        double opacity;
    };
    const Case cases[] = {
        {1.99, noCards, NAN, 0},
        {2.05, std::nullopt, top - (1 - eased(2.05)) * slide, eased(2.05)},
        {2.27, std::nullopt, top - (1 - eased(2.27)) * slide, eased(2.27)},
        {2.29, std::vector<int>{0}, top, 1},
        {2.77, std::vector<int>{0}, top, 1},
        {2.9, std::nullopt, top, 0.1 / 0.22},
        {3.0, noCards, NAN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderer.steadyKey(c.t), c.key) << c.t;
        platform::RgbaImage frame = composed(renderer, black, c.t);
        auto [first, last] = brightRows(frame, int(x), 16);
        if (std::isnan(c.top)) {
            EXPECT_EQ(first, -1) << c.t;
            continue;
        }
        EXPECT_NEAR(first, c.top, 1.0) << c.t;
        EXPECT_NEAR(red(frame, x, c.top + 12), card * c.opacity, 3) << c.t;
    }
    // Centred: the card's left edge lies at round((886 − card width) / 2).
    const CaptionLayout layout = CaptionTypesetter::layout("Plan trips with your friends", std::nullopt, appStore);
    platform::RgbaImage frame = composed(renderer, black, 2.5);
    const int middle = top + int(layout.cardSize.height / 2);
    const int left = int(std::round((886 - layout.cardSize.width) / 2));
    EXPECT_LT(red(frame, left - 1, middle), 16);
    EXPECT_NEAR(red(frame, left, middle), card, 2);
    EXPECT_EQ(brightRows(frame, int(x), 16).second, top + int(layout.cardSize.height) - 1);
}

TEST(OverlayRenderer, CardPlaces) {
    struct Case {
        const char* name;
        const FrameGeometry* geometry;
        CaptionPosition position;
        bool watermark;
        int top;     // the card's top edge; -1: given by the bottom edge
        int bottom;  // the card's bottom edge (one past its last row); -1: given by the top
    };
    const Case cases[] = {
        {"App Store top", &appStore, CaptionPosition::top, false, 131, -1},
        {"App Store bottom", &appStore, CaptionPosition::bottom, false, -1, 1805},  // 0.94 × 1920
        {"social bottom above the watermark", &social, CaptionPosition::bottom, true, -1, 1786},  // 7 %
        {"social bottom", &socialPlain, CaptionPosition::bottom, false, -1, 1853},  // 3.5 %
        {"social top", &social, CaptionPosition::top, true, 0, -1},  // centred above the video
    };
    for (const auto& c : cases) {
        Overlays overlays;
        overlays.captions = {caption("Share your trips", 0, 10, c.position)};
        const std::optional<std::string> mark = c.watermark ? std::optional(watermarkText) : std::nullopt;
        OverlayRenderer renderer(overlays, *c.geometry, mark);
        const int height = int(CaptionTypesetter::layout("Share your trips", std::nullopt, *c.geometry).cardSize.height);
        int top = c.top, bottom = c.bottom;
        if (top == 0) top = int(std::round((c.geometry->videoRect.minY() - height) / 2));
        if (top < 0) top = bottom - height;
        if (bottom < 0) bottom = top + height;

        const platform::RgbaImage black = frameOf(*c.geometry, platform::Color{0, 0, 0, 1});
        platform::RgbaImage frame = composed(renderer, black, 5);
        // Above the watermark's white text (0.82): only the card is this bright.
        auto [first, last] = brightRows(frame, int(c.geometry->outputSize.width / 2), 230);
        EXPECT_EQ(first, top) << c.name;
        EXPECT_EQ(last, bottom - 1) << c.name;
        // The card comes from above (top) or below (bottom).
        platform::RgbaImage entering = composed(renderer, black, 0.01);
        int moved = brightRows(entering, int(c.geometry->outputSize.width / 2), 2).first - top;
        if (c.position == CaptionPosition::top)
            EXPECT_LT(moved, -8) << c.name;
        else
            EXPECT_GT(moved, 8) << c.name;
    }
}

// A tap at 5.0 s in the middle of the picture: the disc drops in from 4.91 s, the ring ripples out
// until 5.5 s and the disc fades out until 5.62 s.
TEST(OverlayRenderer, TapTimeline) {
    Overlays overlays;
    overlays.taps = {tapAt(5.0, 0.5, 0.5)};
    OverlayRenderer renderer(overlays, appStore, std::nullopt);
    ASSERT_EQ(renderer.taps().size(), 1u);
    const PointD c = renderer.taps()[0].center;
    EXPECT_EQ(c, appStore.outputPoint(0.5, 0.5));
    const platform::RgbaImage black = frameOf(appStore, platform::Color{0, 0, 0, 1});
    const int disc = 63;  // 0.45 grey at 0.55 over black

    struct Case {
        double t;
        bool steady;
        double centre;       // red at the tap's centre
        double ringRadius;   // where the ring shows; 0: no ring
    };
    const Case cases[] = {
        {4.90, true, 0, 0},
        {4.92, false, disc * (0.01 / 0.09), 0},
        {5.0, false, disc, 0},
        {5.3, false, disc * (1 - 0.06 / 0.38), (96.5 - 0.022 * 193) * (1 + 1.3 * (1 - std::pow(0.4, 3))) * 84 / 193},
        {5.5, false, disc * (1 - 0.26 / 0.38), 0},
        {5.61, false, disc * (1 - 0.37 / 0.38), 0},
        {5.62, true, 0, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(renderer.steadyKey(k.t).has_value(), k.steady) << k.t;
        platform::RgbaImage frame = composed(renderer, black, k.t);
        EXPECT_NEAR(red(frame, c.x, c.y), k.centre, 4) << k.t;
        // Between the disc and the largest ring: only the ring, when it shows there.
        for (double r = 60; r < 120; r += 1) {
            int value = red(frame, c.x + r, c.y);
            if (k.ringRadius > 0 && std::abs(r - k.ringRadius) < 1) {
                EXPECT_GT(value, 40) << k.t << " at " << r;
            } else if (k.ringRadius == 0 || std::abs(r - k.ringRadius) > 4) {
                EXPECT_LT(value, 4) << k.t << " at " << r;
            }
        }
    }
    // At the tap, the ring starts at the disc's size: its white lies on the disc's rim.
    platform::RgbaImage atTap = composed(renderer, black, 5.0);
    EXPECT_GT(red(atTap, c.x + 38, c.y), 230);
    // Just before the tap the disc is larger than later: 1.22 times at first.
    platform::RgbaImage early = composed(renderer, black, 4.915);
    EXPECT_GT(red(early, c.x + 46, c.y), 2);
    EXPECT_LT(red(atTap, c.x + 46, c.y), 2);
}

TEST(OverlayRenderer, LayersTapsUnderCardsUnderWatermark) {
    // A top caption on screen the whole time, one tap on its top padding, one on the watermark pill.
    const platform::RgbaImage white = frameOf(social, platform::Color{1, 1, 1, 1});
    Overlays captionOnly;
    captionOnly.captions = {caption("Share your trips", 0, 10)};
    OverlayRenderer probe(captionOnly, social, watermarkText);
    ASSERT_TRUE(probe.watermark());
    const auto& pill = *probe.watermark();
    const double cardTop = probe.cards()[0].origin.y + 64;  // below the shadow margin, 2 × 32
    const PointD onCard{540, cardTop + 8};
    const PointD onPill{pill.x + 14.0, pill.y + pill.image.height() / 2.0};
    auto fractions = [](PointD p) {
        return PointD{(p.x - social.videoRect.x) / social.videoRect.width,
                      (p.y - social.videoRect.y) / social.videoRect.height};
    };
    Overlays all = captionOnly;
    for (PointD p : {onCard, onPill}) all.taps.push_back(tapAt(5.0, fractions(p).x, fractions(p).y));
    Overlays tapsOnly;
    tapsOnly.taps = all.taps;

    platform::RgbaImage full = composed(OverlayRenderer(all, social, watermarkText), white, 5.0);
    platform::RgbaImage withoutTaps = composed(probe, white, 5.0);
    platform::RgbaImage tapsAlone = composed(OverlayRenderer(tapsOnly, social, std::nullopt), white, 5.0);
    ASSERT_LT(red(tapsAlone, onCard.x, onCard.y), 200);  // the disc shows on white
    // The nearly opaque card hides the tap beneath it.
    EXPECT_NEAR(red(full, onCard.x, onCard.y), red(withoutTaps, onCard.x, onCard.y), 6);
    // The translucent pill darkens the tap beneath it to 62 %.
    EXPECT_NEAR(red(full, onPill.x, onPill.y), 0.62 * red(tapsAlone, onPill.x, onPill.y), 3);
}

TEST(OverlayRenderer, WatermarkPill) {
    OverlayRenderer renderer(Overlays{}, social, watermarkText);
    EXPECT_FALSE(renderer.isEmpty());
    ASSERT_TRUE(renderer.watermark());
    const auto& pill = *renderer.watermark();
    EXPECT_EQ(pill.image.height(), 56);  // 2 × round(0.026 × 1080)
    EXPECT_EQ(pill.x, int(std::round((1080 - pill.image.width()) / 2.0)));
    const platform::RgbaImage white = frameOf(social, platform::Color{1, 1, 1, 1});
    platform::RgbaImage frame = composed(renderer, white, 0);
    // Rows 1822 to 1877: 42 pixels (2.2 %) above the bottom edge, black at 0.38 over white.
    for (int x : {540, pill.x + 30, pill.x + pill.image.width() - 30}) {
        EXPECT_EQ(red(frame, x, 1821), 255) << x;
        EXPECT_NEAR(red(frame, x, 1822), 158, 2) << x;
        EXPECT_NEAR(red(frame, x, 1877), 158, 2) << x;
        EXPECT_EQ(red(frame, x, 1878), 255) << x;
    }
    EXPECT_EQ(red(frame, pill.x - 1, 1850), 255);
    EXPECT_NEAR(red(frame, pill.x + 1, 1850), 158, 12);
    // The text, white at 0.82, somewhere along the middle.
    int text = 0;
    for (int x = pill.x; x < pill.x + pill.image.width(); ++x) text += red(frame, x, 1845) > 200;
    EXPECT_GT(text, 10);
    // Steady: the watermark never animates.
    EXPECT_EQ(renderer.steadyKey(0), noCards);
}

// A frame to look at: a light top caption, a dark bottom caption, a tap and the watermark.
TEST(OverlayRenderer, SampleFrames) {
    struct Sample {
        const char* file;
        std::optional<std::string> language;
        const char* top;
        const char* bottom;
    };
    const Sample samples[] = {
        {"overlay-latin.png", std::nullopt, "Plan trips with friends and share every moment",
         "Everyone sees the plan, live"},
        {"overlay-japanese.png", "ja", "友達と旅行を計画して、すべての瞬間をシェアしよう", "みんなで予定をリアルタイムで確認"},
    };
    for (const auto& s : samples) {
        platform::RgbaImage frame = frameOf(social, platform::Color{0.16, 0.2, 0.3, 1});
        const RectD v = social.videoRect;
        fill(frame, RectI{int(v.x), int(v.y), int(v.width), int(v.height)}, platform::Color{0.85, 0.88, 0.92, 1});
        Overlays light;
        light.language = s.language;
        light.captions = {caption(s.top, 0, 10)};
        Overlays dark = light;
        dark.style = CaptionStyle::dark;
        dark.captions = {caption(s.bottom, 0, 10, CaptionPosition::bottom)};
        dark.taps = {tapAt(5.0, 0.5, 0.4)};
        OverlayRenderer(light, social, std::nullopt).composite(frame, 5.1);
        OverlayRenderer(dark, social, watermarkText).composite(frame, 5.1);
        EXPECT_TRUE(writePng(frame, std::string(TEST_BINARY_DIR "/") + s.file)) << s.file;
    }
}

// Taps far outside the frame, as a hostile project may place them: both routes draw nothing of
// them and stay within their arithmetic (the sanitizer pass checks the conversions).
TEST(OverlayRenderer, TapsFarOutsideTheFrameDrawNothing) {
    for (const double far : {1e300, -1e300, 1e12}) {
        SCOPED_TRACE(far);
        Overlays overlays;
        overlays.taps = {tapAt(1.0, far, 0.5), tapAt(1.0, 0.5, far)};
        OverlayRenderer renderer(overlays, appStore, std::nullopt);

        platform::RgbaImage frame = frameOf(appStore, platform::Color{0, 0, 0, 1});
        const uint32_t black = frame.row(0)[0];
        renderer.composite(frame, 1.0);
        for (int y = 0; y < frame.height(); ++y)
            ASSERT_TRUE(std::all_of(frame.row(y), frame.row(y) + frame.width(), [&](uint32_t p) { return p == black; }));

        platform::YuvImage yuv(886, 1920);
        std::fill(yuv.planes().data[0], yuv.planes().data[0] + yuv.planes().linesize[0] * 1920, uint8_t(16));
        OverlayRenderer::Layers layers;
        renderer.composite(yuv.planes(), 1.0, layers);
        const uint8_t* luma = yuv.planes().data[0];
        EXPECT_TRUE(std::all_of(luma, luma + yuv.planes().linesize[0] * 1920, [](uint8_t v) { return v == 16; }));
    }
}

namespace {

// A picture with something in every pixel, so that every blend shows.
platform::RgbaImage patterned(int width, int height) {
    platform::RgbaImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.row(y)[x] = platform::pixel::make(uint8_t(x * 7), uint8_t(y * 3), uint8_t((x + y) * 5), 255);
    return image;
}

void fillPatterned(const platform::YuvPlanes& planes) {
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (planes.width + 1) / 2 : planes.width, h = p ? (planes.height + 1) / 2 : planes.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) planes.data[p][ptrdiff_t(y) * planes.linesize[p] + x] = uint8_t(16 + (x * 5 + y * 3 + p * 50) % 220);
    }
}

bool samePixels(const platform::RgbaImage& a, const platform::RgbaImage& b) {
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y))) return false;
    return true;
}

bool samePlanes(const platform::YuvPlanes& a, const platform::YuvPlanes& b) {
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (a.width + 1) / 2 : a.width, h = p ? (a.height + 1) / 2 : a.height;
        for (int y = 0; y < h; ++y)
            if (!std::equal(a.data[p] + ptrdiff_t(y) * a.linesize[p], a.data[p] + ptrdiff_t(y) * a.linesize[p] + w,
                            b.data[p] + ptrdiff_t(y) * b.linesize[p]))
                return false;
    }
    return true;
}

}  // namespace

// A long project, its texts repeated, cards over cards and taps, visited forwards, back and out of
// turn through both routes: every frame is the one drawn by renderers that each hold a single
// overlay, composed one after another (taps, then the captions in order, then the watermark).
TEST(OverlayRenderer, ManyOverlaysDrawAsEachOnItsOwn) {
    const FrameGeometry g({1179, 2556}, {480, 1040}, FitMode::fit, OutputLayout::social(watermarkText));
    const char* texts[] = {"Plan trips", "Share every moment with the people you travel with", "旅行を計画", "Done"};
    Overlays all;
    all.style = CaptionStyle::dark;
    // Listed out of time order: what is drawn over what follows the lists, not the times.
    for (int i = 0; i < 40; ++i) {
        const double start = (i * 17 % 40) * 0.4;
        all.captions.push_back(caption(texts[i % 4], start, start + 0.5 + (i % 3) * 0.7,
                                       i % 2 ? CaptionPosition::bottom : CaptionPosition::top));
    }
    for (int i = 0; i < 30; ++i) all.taps.push_back(tapAt((i * 11 % 30) * 0.55, 0.1 + (i % 8) * 0.1, 0.15 + (i % 5) * 0.15));
    const OverlayRenderer renderer(all, g, watermarkText);

    Overlays tapsOnly = all;
    tapsOnly.captions.clear();
    const OverlayRenderer tapRenderer(tapsOnly, g, std::nullopt);
    std::vector<std::unique_ptr<OverlayRenderer>> singles;
    for (const Caption& c : all.captions) {
        Overlays one = all;
        one.taps.clear();
        one.captions = {c};
        singles.push_back(std::make_unique<OverlayRenderer>(one, g, std::nullopt));
    }
    const OverlayRenderer mark(Overlays{}, g, watermarkText);
    const auto eachOnItsOwn = [&](auto&& composite) {
        composite(tapRenderer);
        for (const auto& single : singles) composite(*single);
        composite(mark);
    };

    const platform::RgbaImage base = patterned(480, 1040);
    platform::YuvImage yuvBase(480, 1040);
    fillPatterned(yuvBase.planes());
    platform::YuvImage yuv(480, 1040), yuvExpected(480, 1040);
    const auto copy = [](const platform::YuvImage& from, const platform::YuvImage& to) {
        for (int p = 0; p < 3; ++p) {
            const int h = p ? 520 : 1040;
            std::copy_n(from.planes().data[p], ptrdiff_t(h) * from.planes().linesize[p], to.planes().data[p]);
        }
    };
    OverlayRenderer::Layers layers;  // kept from frame to frame, as an export keeps them

    std::vector<double> times;
    for (double t = -0.2; t < 17.5; t += 0.15) times.push_back(t);
    for (double t : {3.0, 12.2, 0.31, 16.1, 5.55, 5.5, 9.99, 0.0, 16.4}) times.push_back(t);
    for (double t : times) {
        SCOPED_TRACE(t);
        platform::RgbaImage frame = composed(renderer, base, t);
        platform::RgbaImage expected = base.clone();
        eachOnItsOwn([&](const OverlayRenderer& r) { r.composite(expected, t); });
        ASSERT_TRUE(samePixels(frame, expected));

        copy(yuvBase, yuv);
        copy(yuvBase, yuvExpected);
        renderer.composite(yuv.planes(), t, layers);
        eachOnItsOwn([&](const OverlayRenderer& r) {
            OverlayRenderer::Layers own;
            r.composite(yuvExpected.planes(), t, own);
        });
        ASSERT_TRUE(samePlanes(yuv.planes(), yuvExpected.planes()));
    }
}

// A card is drawn when a frame first shows it, and let go once the frames have passed its end.
TEST(OverlayRenderer, CardsAreDrawnWhenShownAndLetGoAfter) {
    Overlays overlays;
    for (int i = 0; i < 1000; ++i) overlays.captions.push_back(caption("Step " + std::to_string(i), i, i + 0.6));
    const OverlayRenderer renderer(overlays, appStore, std::nullopt);
    EXPECT_EQ(renderer.cards().size(), 1000u);
    EXPECT_EQ(renderer.keptCards(), 0u);

    const platform::RgbaImage black = frameOf(appStore, platform::Color{0, 0, 0, 1});
    platform::RgbaImage frame = composed(renderer, black, 200.3);
    EXPECT_EQ(brightRows(frame, 443, 16).first, 131);  // the card of caption 200 shows, in place
    EXPECT_EQ(renderer.steadyKey(200.3), (std::vector<int>{200}));
    EXPECT_EQ(renderer.keptCards(), 1u);
    composed(renderer, black, 200.8);  // between two cards: the last one is kept a little longer
    EXPECT_EQ(renderer.keptCards(), 1u);
    composed(renderer, black, 600.3);
    EXPECT_EQ(renderer.keptCards(), 1u);  // only the card of caption 600
    composed(renderer, black, 5000);
    EXPECT_EQ(renderer.keptCards(), 0u);
    // Asked for again after it was let go, a card is drawn anew, the same.
    EXPECT_TRUE(samePixels(composed(renderer, black, 200.3), frame));
}
