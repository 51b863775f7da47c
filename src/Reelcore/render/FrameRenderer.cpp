#include "Reelcore/render/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "Reelcore/model/Planner.h"
#include "Reelcore/platform/Concurrency.h"

namespace reelcore {

namespace {

constexpr platform::Color black{0, 0, 0, 1};

// Half away from zero.
int whole(double v) { return int(std::lround(v)); }

// The backdrop's colour work, in linear light: saturated, then every channel brought to a level
// and lifted.
platform::ColorMatrix backdropColor(const LayoutMeasures& m) {
    const float level = float(m.backdropLevel);
    platform::ColorMatrix darken;
    darken.rows = {{{level, 0, 0, 0}, {0, level, 0, 0}, {0, 0, level, 0}, {0, 0, 0, 1}}};
    darken.bias = {float(m.backdropLift[0]), float(m.backdropLift[1]), float(m.backdropLift[2]), 0};
    return platform::ColorMatrix::saturation(float(m.backdropSaturation)).then(darken);
}

}  // namespace

FrameRenderer::FrameRenderer(FrameGeometry geometry, ImageOrientation orientation,
                             std::shared_ptr<const OverlayRenderer> overlays, std::optional<StatusBarCleaner> statusBar,
                             int threads)
    : geometry_(std::move(geometry)),
      orientation_(orientation),
      overlays_(std::move(overlays)),
      statusBar_(std::move(statusBar)),
      threads_(std::max(threads, 0)),
      scaler_(std::make_unique<platform::Scaler>(threads_)) {
    const int cw = int(geometry_.outputSize.width), ch = int(geometry_.outputSize.height);
    canvas_ = {0, 0, cw, ch};
    // The geometry's rectangle may have fractional edges (the App Store layout's top edge, every
    // right and bottom edge); each edge is rounded to a whole pixel, moving it by at most half a
    // pixel, and the picture is scaled to exactly the rounded size.
    const RectD& v = geometry_.videoRect;
    const int left = whole(v.minX()), top = whole(v.minY());
    picture_ = {left, top, std::max(whole(v.maxX()) - left, 1), std::max(whole(v.maxY()) - top, 1)};
    shown_ = picture_.intersected(canvas_);

    const LayoutMeasures& measures = geometry_.layout.measures();
    if (!measures.card) return;
    const double sw = double(std::max<int64_t>(geometry_.sourceSize.width, 1));
    const double sh = double(std::max<int64_t>(geometry_.sourceSize.height, 1));
    // A share of the scale that makes the source cover the frame; enlarged back by its inverse.
    const double k = std::max(ch / sh, cw / sw) * measures.backdropScale;
    backdropEnlargement_ = 1 / measures.backdropScale;
    backdropBlur_ = measures.backdropBlur;
    backdropColor_ = backdropColor(measures);
    // A source far from the frame's shape makes a backdrop far larger than the frame (a 1 × 16384
    // recording: 135 × 2,211,840 pixels), of which the frame shows only its own area. Then only
    // that part is made — scaled, blurred and coloured — grown by the blur's reach, so that it
    // holds the pixels the whole would and costs what the frame costs, whatever the source's
    // shape. A backdrop of up to a quarter of the frame's area costs little made whole, and is, so
    // that the Y′CbCr route scales it in one step as it always has (a part it scales in RGB).
    // The whole is capped at 2^30 pixels a side, more than any recording a decoder opens asks
    // for, so that its arithmetic stays in range.
    constexpr double largest = 1 << 30;
    backdropWidth_ = int(std::clamp(std::round(sw * k), 1.0, largest));
    backdropHeight_ = int(std::clamp(std::round(sh * k), 1.0, largest));
    backdropPart_ = {0, 0, backdropWidth_, backdropHeight_};
    if (double(backdropWidth_) * backdropHeight_ > double(cw) * ch / 4) {
        const auto [originX, originY] = wholeBackdropOrigin();
        const auto [left0, right0] = platform::drawScaledSpan(cw, backdropWidth_, originX, backdropEnlargement_);
        const auto [top0, bottom0] = platform::drawScaledSpan(ch, backdropHeight_, originY, backdropEnlargement_);
        backdropPart_ = platform::GaussianBlur::partFor(RectI{left0, top0, right0 - left0 + 1, bottom0 - top0 + 1},
                                                        backdropWidth_, backdropHeight_, backdropBlur_);
    }

    // The card's rounded rectangle in the picture's own pixels.
    const RectD card{v.minX() - left, v.minY() - top, v.width, v.height};
    card_ = platform::AlphaMask::roundedRect(picture_.width, picture_.height, card, geometry_.cornerRadius);

    // platform::Shadow and border, in a box around the card that holds the whole blurred shadow.
    const double m = std::min(cw, ch), r = geometry_.cornerRadius;
    const double border = std::max(std::round(measures.cardBorder * m), 2.0);
    const double drop = measures.shadowDrop * m, sigma = measures.shadowBlur * m;
    const int reach = int(std::ceil(3 * sigma + border)) + 2;
    const RectI box = RectI{picture_.x - reach, picture_.y - reach, picture_.width + 2 * reach,
                            picture_.height + 2 * reach + int(std::ceil(drop))}
                          .intersected(canvas_);
    if (box.empty()) return;
    platform::RgbaImage decor(box.width, box.height);
    const double ox = -box.x, oy = -box.y;
    const RectD shadow{v.minX() + ox, v.minY() + drop + oy, v.width, v.height};
    fillMasked(decor, platform::AlphaMask::roundedRect(box.width, box.height, shadow, r), 0, 0,
               platform::Color{0, 0, 0, measures.shadowOpacity});
    platform::GaussianBlur().apply(decor, sigma, platform::BlurEdge::transparent);
    const RectD ring{v.minX() - border + ox, v.minY() - border + oy, v.width + 2 * border, v.height + 2 * border};
    fillMasked(decor, platform::AlphaMask::roundedRect(box.width, box.height, ring, r + border), 0, 0,
               platform::Color{1, 1, 1, measures.cardBorderOpacity});

    // The card is opaque between its rounded corners, a pixel in from its sides: the layer is kept
    // only around that middle, in four pieces.
    RectI middle{int(std::ceil(v.minX())) + 1, int(std::ceil(v.minY() + r)) + 1, 0, 0};
    middle.width = int(std::floor(v.maxX())) - 1 - middle.x;
    middle.height = int(std::floor(v.maxY() - r)) - 1 - middle.y;
    middle = middle.intersected(box);
    bands_ = {canvas_};
    if (!middle.empty()) {
        // The Y′CbCr route draws everything around the middle (shrunk to even edges) in RGB, in four
        // bands that tile the rest of the frame.
        const int mx = (middle.x + 1) & ~1, my = (middle.y + 1) & ~1;
        const RectI even{mx, my, (middle.maxX() & ~1) - mx, (middle.maxY() & ~1) - my};
        if (!even.empty()) {
            bands_ = {{0, 0, cw, even.y},
                      {0, even.maxY(), cw, ch - even.maxY()},
                      {0, even.y, even.x, even.height},
                      {even.maxX(), even.y, cw - even.maxX(), even.height}};
            std::erase_if(bands_, [](const RectI& b) { return b.empty(); });
        }
    }
    std::vector<RectI> pieces;
    if (middle.empty()) {
        pieces = {box};
    } else {
        pieces = {{box.x, box.y, box.width, middle.y - box.y},
                  {box.x, middle.maxY(), box.width, box.maxY() - middle.maxY()},
                  {box.x, middle.y, middle.x - box.x, middle.height},
                  {middle.maxX(), middle.y, box.maxX() - middle.maxX(), middle.height}};
    }
    for (const RectI& piece : pieces) {
        if (piece.empty()) continue;
        Piece p{piece, {}};
        crop(decor, RectI{piece.x - box.x, piece.y - box.y, piece.width, piece.height}, p.image);
        decor_.push_back(std::move(p));
    }
}

FrameRenderer::FrameRenderer(FrameRenderer&&) noexcept = default;
FrameRenderer& FrameRenderer::operator=(FrameRenderer&&) noexcept = default;
FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::sharePictures(std::shared_ptr<SharedPictures> pictures) {
    if (pictures) pictures->join(*this);
    shared_ = std::move(pictures);
    // What was laid out before may not be in the shared pictures.
    laidOutSerial_ = -1;
    yuvPicture_.reset();
}

void FrameRenderer::setOverlays(std::shared_ptr<const OverlayRenderer> overlays) {
    overlays_ = std::move(overlays);
    layers_ = {};
}

bool FrameRenderer::scalesWhole() const {
    return double(picture_.width) * picture_.height <= 2.0 * canvas_.width * canvas_.height;
}

std::optional<PixelSize> FrameRenderer::directSize() const {
    if (orientation_ != ImageOrientation::up || statusBar_ || !scalesWhole()) return std::nullopt;
    return PixelSize{picture_.width, picture_.height};
}

bool FrameRenderer::drawsYuv() const {
    return orientation_ == ImageOrientation::up && scalesWhole() && canvas_.width % 2 == 0 &&
           canvas_.height % 2 == 0;
}

namespace {

// The part of a picture inside `rect` (even corner), sharing its planes.
platform::YuvPlanes window(const platform::YuvPlanes& picture, const RectI& rect) {
    platform::YuvPlanes w = picture;
    w.data[0] += ptrdiff_t(rect.y) * picture.linesize[0] + rect.x;
    for (int p = 1; p < 3; ++p) w.data[p] += ptrdiff_t(rect.y / 2) * picture.linesize[p] + rect.x / 2;
    w.width = rect.width;
    w.height = rect.height;
    return w;
}

// `rect` grown outwards to even edges.
RectI evenOutwards(const RectI& rect) {
    const int x = rect.x & ~1, y = rect.y & ~1;
    return {x, y, ((rect.maxX() + 1) & ~1) - x, ((rect.maxY() + 1) & ~1) - y};
}

}  // namespace

void FrameRenderer::prepareYuv(const platform::YuvPlanes& frame, platform::Scaler& scaler) {
    yuvPicture_.reset();
    if (!ownPicture_) ownPicture_ = std::make_shared<LaidOutPicture>();
    prepareYuv(frame, scaler, *ownPicture_);
    yuvPicture_ = ownPicture_;
}

void FrameRenderer::prepareYuv(const platform::YuvPlanes& frame, platform::Scaler& scaler, LaidOutPicture& into) {
    if (!drawsYuv()) throw std::invalid_argument("the frame needs turning or the social layout");
    if (frame.width != geometry_.sourceSize.width || frame.height != geometry_.sourceSize.height)
        throw std::invalid_argument(fmt::format("a frame of {}×{} where {}×{} was expected", frame.width, frame.height,
                                                geometry_.sourceSize.width, geometry_.sourceSize.height));
    platform::YuvImage& picture = into.picture;
    picture.reset(picture_.width, picture_.height);
    const RectI bar = statusBar_ ? evenOutwards(statusBar_->strip).intersected(RectI{0, 0, frame.width, frame.height & ~1})
                                 : RectI{};
    if (bar.empty()) {
        if (!scaler.scale(frame, picture.planes(), picture_.x % 2 != 0, picture_.y % 2 != 0))
            throw ExportError::writerFailed("can't scale the picture");
    } else {
        // The cleaner draws in RGB: the bar's rows go there and back, and only its two areas are
        // written into a copy of the frame's top rows, so the rest of the picture keeps its exact
        // values. The scaler takes those rows in place of the frame's own.
        cleanedTop_.reset(frame.width, bar.maxY());
        const platform::YuvPlanes& top = cleanedTop_.planes();
        copyInto(frame, top, 0, 0);
        toImage(window(frame, bar), barRgba_);
        statusBar_->applyToBar(barRgba_);
        // Only the two areas go back, each converted with a margin of its neighbours so that its
        // edge chroma is filtered as inside (fromImage reads one column either side); a level's
        // rounding elsewhere in the bar is never written.
        for (const RectI& zone : {statusBar_->leftZone, statusBar_->rightZone}) {
            const RectI area = evenOutwards(zone).intersected(bar);
            if (area.empty()) continue;
            constexpr int margin = 2;
            const RectI around = RectI{area.x - margin, area.y, area.width + 2 * margin, area.height}.intersected(bar);
            crop(barRgba_, RectI{around.x - bar.x, around.y - bar.y, around.width, around.height}, zoneRgba_);
            zoneYuv_.reset(around.width, around.height);
            fromImage(zoneRgba_, zoneYuv_.planes(), 0, 0);
            const RectI inZone{area.x - around.x, area.y - around.y, area.width, area.height};
            copyInto(window(zoneYuv_.planes(), inZone), top, area.x, area.y);
        }
        if (!scaler.scale(frame, top, picture.planes(), picture_.x % 2 != 0, picture_.y % 2 != 0))
            throw ExportError::writerFailed("can't scale the picture");
    }
    if (geometry_.layout.measures().card) {
        if (backdropPart_ == RectI{0, 0, backdropWidth_, backdropHeight_}) {
            into.backdrop.reset(backdropWidth_, backdropHeight_);
            if (!scaler.toRgba(picture.planes(), into.backdrop, platform::ScaleFilter::lanczos))
                throw ExportError::writerFailed("can't scale the backdrop");
        } else {
            // Only a part of the backdrop shows: the picture in RGB, scaled only there.
            pictureRgba_.reset(picture_.width, picture_.height);
            if (!scaler.toRgba(picture.planes(), pictureRgba_))
                throw ExportError::writerFailed("can't convert the picture for the backdrop");
            backdropScale_.scale(pictureRgba_, backdropWidth_, backdropHeight_, backdropPart_, into.backdrop);
        }
        finishBackdrop(into.backdrop);
    }
}

void FrameRenderer::composeYuv(const platform::YuvPlanes& into, double time) {
    if (!yuvPicture_) throw std::logic_error("composeYuv before a picture was readied");
    if (into.width != canvas_.width || into.height != canvas_.height)
        throw std::invalid_argument("the picture is not the size of the output frame");
    copyInto(yuvPicture_->picture.planes(), into, picture_.x, picture_.y);
    if (geometry_.layout.measures().card) {
        composeSocialBands(into);
    } else {
        // The bars around what shows; they take the chroma samples they share with an odd edge.
        fillBlack(into, RectI{0, 0, canvas_.width, shown_.y});
        fillBlack(into, RectI{0, shown_.maxY(), canvas_.width, canvas_.maxY() - shown_.maxY()});
        fillBlack(into, RectI{0, shown_.y, shown_.x, shown_.height});
        fillBlack(into, RectI{shown_.maxX(), shown_.y, canvas_.maxX() - shown_.maxX(), shown_.height});
    }
    if (hasOverlays()) overlays_->composite(into, time, layers_);
}

void FrameRenderer::composeSocialBands(const platform::YuvPlanes& into) {
    // The card's middle is already in place. Each band around it is drawn as the RGB route draws
    // it — backdrop, shadow and border, then the card through its rounded mask, taken from the
    // frame where the card was just copied (elsewhere the mask hides what the frame holds) — and
    // written back whole.
    const auto [bx, by] = backdropOrigin();
    for (const RectI& band : bands_) {
        band_.reset(band.width, band.height);
        drawScaled(band_, yuvPicture_->backdrop, bx - band.x, by - band.y, backdropEnlargement_);
        for (const Piece& piece : decor_)
            if (!piece.rect.intersected(band).empty())
                compositeOver(band_, piece.image, piece.rect.x - band.x, piece.rect.y - band.y);
        if (const RectI part = picture_.intersected(band); !part.empty()) {
            const RectI even = evenOutwards(part).intersected(band);
            toImage(window(into, even), cardPart_);
            compositeMasked(band_, cardPart_, even.x - band.x, even.y - band.y, card_, picture_.x - band.x,
                            picture_.y - band.y, true);
        }
        fromImage(band_, into, band.x, band.y);
    }
}

void FrameRenderer::renderBase(platform::RgbaImage& frame, platform::RgbaImage& into) {
    // Nothing to draw from: fail rather than hand on whatever the output buffer held.
    if (frame.empty()) throw ExportError::writerFailed("couldn't draw an empty frame");
    platform::RgbaImage* upright = &frame;
    if (orientation_ != ImageOrientation::up) {
        orient(frame, int(orientation_), upright_);
        upright = &upright_;
    }
    if (statusBar_) statusBar_->apply(*upright);
    if (upright->width() == picture_.width && upright->height() == picture_.height) {
        compose(*upright, picture_.x, picture_.y, into, false);
        return;
    }
    // Only the part of the picture that shows is scaled. A frame of another size than the
    // recording's is scaled to the picture all the same.
    pictureScale_.scale(*upright, picture_.width, picture_.height,
                        RectI{shown_.x - picture_.x, shown_.y - picture_.y, shown_.width, shown_.height}, scaled_);
    compose(scaled_, shown_.x, shown_.y, into, false);
}

void FrameRenderer::renderBaseScaled(const platform::RgbaImage& picture, platform::RgbaImage& into, bool opaque) {
    if (!directSize()) throw std::invalid_argument("the frame needs turning or cleaning at its full size");
    if (picture.width() != picture_.width || picture.height() != picture_.height)
        throw std::invalid_argument(fmt::format("a picture of {}×{} where {}×{} was expected", picture.width(),
                                                picture.height(), picture_.width, picture_.height));
    compose(picture, picture_.x, picture_.y, into, opaque);
}

void FrameRenderer::compose(const platform::RgbaImage& picture, int x, int y, platform::RgbaImage& into, bool opaque) {
    into.reset(canvas_.width, canvas_.height);
    if (!geometry_.layout.measures().card) {
        // Fit leaves black bars; in fill the overflow is cut off at the canvas.
        if (!opaque) {
            fill(into, black);
            compositeOver(into, picture, x, y);
            return;
        }
        // An opaque picture hides what lies under it: only the bars around it are painted, and
        // its rows are copied.
        const RectI shows = RectI{x, y, picture.width(), picture.height()}.intersected(canvas_);
        if (shows.empty()) {
            fill(into, black);
            return;
        }
        fill(into, RectI{0, 0, canvas_.width, shows.y}, black);
        fill(into, RectI{0, shows.maxY(), canvas_.width, canvas_.maxY() - shows.maxY()}, black);
        fill(into, RectI{0, shows.y, shows.x, shows.height}, black);
        fill(into, RectI{shows.maxX(), shows.y, canvas_.maxX() - shows.maxX(), shows.height}, black);
        const size_t bytes = size_t(shows.width) * 4;
        for (int row = shows.y; row < shows.maxY(); ++row)
            std::memcpy(into.row(row) + shows.x, picture.row(row - y) + (shows.x - x), bytes);
        return;
    }
    // The backdrop is made from the scaled picture: it is reduced much further still, so nothing of
    // the full-size frame would survive its blur, and the smaller picture is quicker to reduce.
    drawBackdrop(picture, into);
    for (const Piece& piece : decor_) compositeOver(into, piece.image, piece.rect.x, piece.rect.y);
    // The social card always lies wholly inside the frame, so the picture is all of it.
    compositeMasked(into, picture, x, y, card_, picture_.x, picture_.y, opaque);
}

void FrameRenderer::drawBackdrop(const platform::RgbaImage& picture, platform::RgbaImage& into) {
    backdropScale_.scale(picture, backdropWidth_, backdropHeight_, backdropPart_, backdrop_);
    finishBackdrop(backdrop_);
    const auto [x, y] = backdropOrigin();
    drawScaled(into, backdrop_, x, y, backdropEnlargement_);
}

void FrameRenderer::finishBackdrop(platform::RgbaImage& backdrop) {
    // The colour work runs on the small picture, before it is enlarged over the frame.
    blur_.apply(backdrop, backdropBlur_, platform::BlurEdge::clamp);
    applyColorMatrix(backdrop, backdropColor_, platform::ColorSpace::linear);
}

std::pair<double, double> FrameRenderer::wholeBackdropOrigin() const {
    // Centred on the frame; the edges extend, so the backdrop covers the whole canvas.
    return {(canvas_.width - backdropWidth_ * backdropEnlargement_) / 2,
            (canvas_.height - backdropHeight_ * backdropEnlargement_) / 2};
}

std::pair<double, double> FrameRenderer::backdropOrigin() const {
    const auto [x, y] = wholeBackdropOrigin();
    return {x + backdropPart_.x * backdropEnlargement_, y + backdropPart_.y * backdropEnlargement_};
}

void FrameRenderer::renderOverlays(const platform::RgbaImage& base, platform::RgbaImage& into, double time) {
    if (base.width() != canvas_.width || base.height() != canvas_.height)
        throw std::invalid_argument("the base picture is not the size of the output frame");
    if (&base != &into) {
        into.reset(canvas_.width, canvas_.height);
        const size_t bytes = size_t(canvas_.width) * 4;
        for (int y = 0; y < canvas_.height; ++y) std::memcpy(into.row(y), base.row(y), bytes);
    }
    if (hasOverlays()) overlays_->composite(into, time);
}

void FrameRenderer::draw(const platform::VideoFrame& frame, double time, const FrameTarget& target) {
    if (const platform::YuvPlanes* into = target.encoderPicture()) {
        if (into->width != canvas_.width || into->height != canvas_.height)
            throw std::invalid_argument("the picture is not the size of the output frame");
    }
    std::optional<platform::YuvPlanes> planes = drawsYuv() ? platform::encoderPlanes(frame) : std::nullopt;
    if (planes && (planes->width != geometry_.sourceSize.width || planes->height != geometry_.sourceSize.height))
        planes.reset();  // a frame of another size than the recording's is scaled in RGB

    const bool again = frame.serial() == laidOutSerial_ && frame.origin() == laidOutOrigin_ &&
                       laidOutYuv_ == planes.has_value();
    if (!again) {
        laidOutSerial_ = -1;
        if (planes && shared_) {
            yuvPicture_.reset();  // lets the shared pictures reuse it
            yuvPicture_ = shared_->picture(
                frame.serial(), [&](LaidOutPicture& picture) { prepareYuv(*planes, *scaler_, picture); });
        } else if (planes) {
            prepareYuv(*planes, *scaler_);
        } else
            layOut(frame);
        laidOutSerial_ = frame.serial();
        laidOutOrigin_ = frame.origin();
        laidOutYuv_ = planes.has_value();
        ++laidOut_;
    }

    if (planes) {
        if (const platform::YuvPlanes* into = target.encoderPicture()) return composeYuv(*into, time);
        composed_.reset(canvas_.width, canvas_.height);
        composeYuv(composed_.planes(), time);
        StillImage& image = *target.image();
        const PixelSize size = target.size();
        if (size.width == canvas_.width && size.height == canvas_.height) {
            // A few threads share the rows; more would cost more in starting than they save.
            const int threads = threads_ > 0 ? threads_ : int(std::min(4u, platform::usableCores()));
            image.width = canvas_.width;
            image.height = canvas_.height;
            image.rgba.resize(size_t(canvas_.width) * size_t(canvas_.height) * 4);
            // Every pixel is opaque: premultiplied BGRA is straight BGRA.
            if (target.premultipliedBgra())
                platform::toBgra(composed_.planes(), image.rgba.data(), ptrdiff_t(canvas_.width) * 4, threads);
            else
                platform::toRgba(composed_.planes(), image.rgba.data(), ptrdiff_t(canvas_.width) * 4, threads);
            return;
        }
        sized_.reset(int(size.width), int(size.height));
        if (!scaler_->toRgba(composed_.planes(), sized_))
            throw ExportError::writerFailed("can't scale the frame to " + size.description());
        store(sized_, target);
        return;
    }
    if (!hasOverlays()) return deliver(base_, target);
    renderOverlays(base_, withOverlays_, time);
    deliver(withOverlays_, target);
}

void FrameRenderer::layOut(const platform::VideoFrame& frame) {
    try {
        if (const std::optional<PixelSize> direct = directSize()) {
            // Upright and not cleaned: converted and scaled into the output's picture in one pass.
            converted_.reset(int(direct->width), int(direct->height));
            frame.convertTo(converted_.data(), int(converted_.stride()), converted_.width(), converted_.height(),
                            platform::VideoFrame::Filter::lanczos);
            renderBaseScaled(converted_, base_, !frame.hasAlpha());
            return;
        }
        // At the recording's display size: as wide as the geometry's source once upright, so that
        // the status bar's areas lie where the cleaner expects them.
        int width = frame.width(), height = frame.height();
        const bool swaps = liesOnItsSide(orientation_);
        const int uprightWidth = swaps ? height : width, uprightHeight = swaps ? width : height;
        const int64_t wanted = geometry_.sourceSize.width;
        if (uprightWidth > 0 && wanted > 0 && uprightWidth != wanted) {
            const int scaled = std::max(1, int(std::lround(double(uprightHeight) * double(wanted) / uprightWidth)));
            width = swaps ? scaled : int(wanted);
            height = swaps ? int(wanted) : scaled;
        }
        converted_.reset(width, height);
        frame.convertTo(converted_.data(), int(converted_.stride()), width, height);
    } catch (const platform::VideoDecodeError& e) {
        throw ExportError::readerFailed(*e.what() ? e.what() : "unknown error");
    }
    renderBase(converted_, base_);
}

void FrameRenderer::deliver(const platform::RgbaImage& frame, const FrameTarget& target) {
    if (const platform::YuvPlanes* into = target.encoderPicture()) {
        if (!scaler_->toYuv(frame, *into)) throw ExportError::writerFailed("can't convert the picture for the encoder");
        return;
    }
    const PixelSize size = target.size();
    const platform::RgbaImage* shown = &frame;
    if (size.width != frame.width() || size.height != frame.height()) {
        sized_.reset(int(size.width), int(size.height));
        if (!scaler_->scale(frame, sized_))
            throw ExportError::writerFailed("can't scale the frame to " + size.description());
        shown = &sized_;
    }
    store(*shown, target);
}

void FrameRenderer::store(const platform::RgbaImage& frame, const FrameTarget& target) {
    StillImage& image = *target.image();
    image.width = frame.width();
    image.height = frame.height();
    if (!target.premultipliedBgra()) return platform::toStraightRgba(frame, image.rgba);
    // The drawing layer's own form: the rows as they are, packed.
    const size_t row = size_t(std::max(frame.width(), 0)) * 4;
    image.rgba.resize(row * size_t(std::max(frame.height(), 0)));
    for (int y = 0; y < frame.height(); ++y) std::memcpy(image.rgba.data() + row * size_t(y), frame.row(y), row);
}

// MARK: - SharedPictures

SharedPictures::Layout SharedPictures::layoutOf(const FrameRenderer& renderer) {
    return Layout{renderer.geometry(), renderer.orientation(), renderer.statusBar().has_value()};
}

bool SharedPictures::same(const Layout& a, const Layout& b) {
    return a.geometry == b.geometry && a.orientation == b.orientation && a.cleans == b.cleans;
}

bool SharedPictures::fits(const FrameRenderer& renderer) const {
    std::lock_guard lock(mutex_);
    return !layout_ || same(*layout_, layoutOf(renderer));
}

void SharedPictures::join(const FrameRenderer& renderer) {
    std::lock_guard lock(mutex_);
    const Layout layout = layoutOf(renderer);
    if (layout_ && !same(*layout_, layout))
        throw std::invalid_argument("shared pictures laid out for another geometry");
    if (!layout_) layout_ = layout;
}

int64_t SharedPictures::laidOut() const {
    std::lock_guard lock(mutex_);
    return laidOut_;
}

std::shared_ptr<const LaidOutPicture> SharedPictures::picture(int64_t serial,
                                                               const std::function<void(LaidOutPicture&)>& layOut) {
    std::unique_lock lock(mutex_);
    Entry* entry = nullptr;
    for (;;) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.serial == serial; });
        if (found == entries_.end()) break;
        if (found->ready) return found->picture;
        changed_.wait(lock);  // another renderer is laying it out
    }
    // A picture nobody holds any more, the oldest first, is reused once there are enough; while
    // renderers hold them all, there is one more.
    Entry* reusable = nullptr;
    for (Entry& e : entries_)
        if (e.ready && e.picture.use_count() == 1 && (!reusable || e.serial < reusable->serial)) reusable = &e;
    if (reusable && entries_.size() >= keep_) {
        entry = reusable;
    } else {
        entries_.push_back(Entry{-1, false, std::make_shared<LaidOutPicture>()});
        entry = &entries_.back();
    }
    entry->serial = serial;
    entry->ready = false;
    const std::shared_ptr<LaidOutPicture> picture = entry->picture;
    lock.unlock();

    try {
        layOut(*picture);
    } catch (...) {
        lock.lock();
        const auto mine = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.picture == picture; });
        if (mine != entries_.end()) entries_.erase(mine);
        changed_.notify_all();
        throw;
    }

    lock.lock();
    const auto mine = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.picture == picture; });
    mine->ready = true;
    ++laidOut_;
    // Past the pictures kept, the oldest that nobody holds go.
    while (entries_.size() > keep_) {
        const auto idle = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            const bool aIdle = a.ready && a.picture.use_count() == 1, bIdle = b.ready && b.picture.use_count() == 1;
            if (aIdle != bIdle) return aIdle;
            return a.serial < b.serial;
        });
        if (!(idle->ready && idle->picture.use_count() == 1) || idle->picture == picture) break;
        entries_.erase(idle);
    }
    changed_.notify_all();
    return picture;
}

}  // namespace reelcore
