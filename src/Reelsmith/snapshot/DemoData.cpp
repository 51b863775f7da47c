/*
 * Builds the fixed sample values that stand in for a real device, update and document. The small
 * functions make a new value on each call, while demoOverlays() and demoStrings() return
 * references to statics that a lambda fills on the first call. The caption keys tie those two
 * together: a key renamed in one must be renamed in the other, or the caption loses its
 * translations.
 */
#include "Reelsmith/snapshot/DemoData.h"

namespace reelsmith::DemoData {

using namespace reelcore;

SimulatorDevice device() {
    return SimulatorDevice{"SNAPSHOT", "iPhone 17 Pro Max", "Booted", std::nullopt, "iOS 26.1"};
}

SimulatorRuntime runtime() { return SimulatorRuntime{"iOS 27.2", "27.2", "iOS", true, ""}; }

UpdateFeed update() {
    return UpdateFeed("0.2.0", 2, "https://example.com/releases/Reelsmith-0.2.0.tar.gz",
                      "Clips, a clean status bar on phone takes");
}

Caption caption(std::string text, double start, double end, CaptionPosition position, std::optional<std::string> key) {
    // Fields not set here, the identifier among them, keep what a new Caption starts with.
    Caption c;
    c.key = std::move(key);
    c.text = std::move(text);
    c.start = start;
    c.end = end;
    c.position = position;
    return c;
}

TapMarker tap(double time, double x, double y) {
    TapMarker t;
    t.time = time;
    t.x = x;
    t.y = y;
    return t;
}

const Overlays& demoOverlays() {
    // caption() and tap() give new identifiers each time, so overlays built anew on each call
    // would differ from one another.
    static const Overlays overlays = [] {
        Overlays o;
        o.captions = {
            caption("Find any recipe in seconds", 1.5, 6, CaptionPosition::top, "caption.search"),
            caption("Plan the whole week with one tap", 7.5, 11, CaptionPosition::bottom, "caption.plan"),
            caption("Share the list with everyone", 13, 17, CaptionPosition::top, "caption.share"),
        };
        // Each tap falls within a caption's span: 3 in 1.5 to 6, 9 in 7.5 to 11, 14.2 in 13 to 17.
        o.taps = {tap(3, 0.5, 0.42), tap(9, 0.3, 0.7), tap(14.2, 0.72, 0.3)};
        o.style = CaptionStyle::light;
        return o;
    }();
    return overlays;
}

const CaptionStrings& demoStrings() {
    static const CaptionStrings strings = [] {
        CaptionStrings s;
        // English has no table below; its texts are those written in the captions of
        // demoOverlays().
        s.sourceLanguage = "en";
        s.url = std::filesystem::path("/Demo/Previews.xcstrings");
        s.table["de"] = {
            {"caption.search", "Finde jedes Rezept in Sekunden"},
            // Several times longer than the others, so that the languages panel has a warning to show.
            {"caption.plan", "Plane die ganze Woche mit einem Fingertipp und behalte deine Einkaufsliste "
                             "automatisch synchronisiert auf allen Geräten"},
            {"caption.share", "Teile die Liste mit allen"},
        };
        // "caption.share" is the key without a Japanese text, which gives an incomplete language
        // to show.
        s.table["ja"] = {
            {"caption.search", "どんなレシピも数秒で見つかる"},
            {"caption.plan", "ワンタップで一週間の献立を"},
        };
        s.table["tr"] = {
            {"caption.search", "Her tarifi saniyeler içinde bul"},
            {"caption.plan", "Tüm haftayı tek dokunuşla planla"},
            {"caption.share", "Listeyi herkesle paylaş"},
        };
        return s;
    }();
    return strings;
}

}  // namespace reelsmith::DemoData
