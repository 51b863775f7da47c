#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Reelcore/model/ExportOptions.h"
#include "Reelcore/model/Overlays.h"
#include "Reelcore/model/PreviewSpec.h"

namespace reelcore {

// A project file: one preview described completely. Every field but `source` may be absent, and
// an absent field stays absent through reading and writing; each reader applies its own default.
// Paths in it are relative to the folder that holds the file, or absolute.
struct PreviewProject {
    // A background song.
    struct Music {
        // Path of the song, resolved like every other path of the project.
        std::string file;
        // Where in the song the music starts (0), its gain 0 ... 1 (1) and its fades (0.5 s, 1.5 s).
        std::optional<double> start;
        std::optional<double> volume;
        std::optional<double> fadeIn;
        std::optional<double> fadeOut;

        explicit Music(std::string file, std::optional<double> start = std::nullopt,
                       std::optional<double> volume = std::nullopt, std::optional<double> fadeIn = std::nullopt,
                       std::optional<double> fadeOut = std::nullopt);
        // The track's song made relative to the folder of the project file at `savedAt`, with all
        // four numbers present.
        Music(const MusicTrack& track, const std::filesystem::path& savedAt);

        // The song resolved against the folder of `projectFile` and standardised, the absent
        // numbers filled in and everything clamped as a track always is. The song need not exist.
        MusicTrack track(const std::filesystem::path& projectFile) const;

        friend bool operator==(const Music&, const Music&) = default;
    };

    std::string source;
    std::optional<std::vector<std::string>> targets;
    std::optional<Orientation> orientation;
    std::optional<double> start;
    std::optional<double> duration;
    std::optional<std::vector<ClipRange>> clips;
    std::optional<FitMode> fit;
    std::optional<bool> pad;
    std::optional<CaptionStyle> captionStyle;
    std::optional<std::vector<Caption>> captions;
    std::optional<std::vector<TapMarker>> taps;
    std::optional<std::string> strings;
    std::optional<std::vector<std::string>> locales;
    std::optional<bool> social;
    std::optional<std::string> output;
    std::optional<std::map<std::string, std::string>> storeLocales;
    std::optional<bool> fastlane;
    std::optional<std::string> language;
    std::optional<Music> music;
    std::optional<bool> muteRecording;
    std::optional<bool> cleanStatusBar;

    // Only the recording's path; every other field absent.
    explicit PreviewProject(std::string source);

    // Reads and decodes a project file. A file that cannot be read fails with platform::files::ReadError;
    // one that is not a project fails with ProjectError::invalid.
    static PreviewProject load(const std::filesystem::path& url);
    // Decodes the bytes of a project file; one that is not a project fails with
    // ProjectError::invalid naming `fileName`.
    static PreviewProject parse(std::string_view bytes, const std::string& fileName);
    // The project as pretty-printed JSON with sorted keys, absent fields left out. A non-finite
    // number fails with JsonCoding::EncodeError naming its field.
    std::string encoded() const;
    // Writes `encoded()` atomically, replacing a file at `url`; fails with platform::files::WriteError,
    // also when `url` is the recording, the translations or the song the project names.
    void write(const std::filesystem::path& url) const;
    // As `write`, but a file already at `url` is kept and the write fails with a
    // platform::files::WriteError whose code is std::errc::file_exists.
    void writeNew(const std::filesystem::path& url) const;

    // The recording: `source` resolved against the folder of `projectFile`, then standardised.
    std::filesystem::path sourceURL(const std::filesystem::path& projectFile) const;
    // A path of a project: a leading "~" expanded; absolute when it then begins with "/", else
    // appended to `folder`. Not standardised.
    static std::filesystem::path resolve(std::string_view path, const std::filesystem::path& folder);
    // `file` relative to `folder` when it lies inside it (at any depth), else its absolute path;
    // both are standardised first, so the result never holds "..".
    static std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& folder);

    // Captions and taps (none when absent), the caption style (light when absent) and `language`.
    Overlays overlays() const;
    // The App Store code for a translation locale: the "storeLocales" entry, else the automatic one.
    std::optional<std::string> storeLocale(std::string_view locale) const;

    friend bool operator==(const PreviewProject&, const PreviewProject&) = default;
};

// Why a project cannot be read or rendered; `what()` is the message the user sees.
class ProjectError : public std::exception {
public:
    enum class Case { invalid, unknownTarget, unknownLocale, sameStoreLocale };

    // `fileName` is the project file's last path component; `reason` says what is wrong.
    static ProjectError invalid(std::string fileName, std::string reason);
    // `id` as the project writes it.
    static ProjectError unknownTarget(std::string id);
    // A locale that the translations lack, with the ones they have.
    static ProjectError unknownLocale(std::string locale, std::vector<std::string> available);
    // Two locales (the earlier first) that would share one App Store language.
    static ProjectError sameStoreLocale(std::string code, std::vector<std::string> locales);

    Case kind() const { return kind_; }
    // The file name, target id, locale or App Store code.
    const std::string& subject() const { return subject_; }
    // What is wrong with an invalid project; empty otherwise.
    const std::string& reason() const { return reason_; }
    // The available locales, or the clashing ones; empty otherwise.
    const std::vector<std::string>& locales() const { return locales_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const ProjectError& a, const ProjectError& b) {
        return a.kind_ == b.kind_ && a.subject_ == b.subject_ && a.reason_ == b.reason_ && a.locales_ == b.locales_;
    }

private:
    ProjectError(Case kind, std::string subject, std::string reason, std::vector<std::string> locales);
    Case kind_;
    std::string subject_;
    std::string reason_;
    std::vector<std::string> locales_;
    std::string message_;
};

}  // namespace reelcore

template <>
struct std::hash<reelcore::PreviewProject::Music> {
    size_t operator()(const reelcore::PreviewProject::Music& m) const noexcept;
};

template <>
struct std::hash<reelcore::PreviewProject> {
    size_t operator()(const reelcore::PreviewProject& p) const noexcept;
};
