/*
 * Turns a project file's JSON into a PreviewProject and back, resolves the paths it holds, and
 * gives projects their hash and error messages. Reading runs from load through parse to decode,
 * where JSON failures become ProjectError; writing runs from write or writeNew through encoded to
 * encode. Relative paths depend on where the project file lies, so the methods that need a real
 * file take that location and pass its folder to resolve. An absent optional gets no key on
 * writing, so defaults are filled in only on use, as in overlays and Music::track. A new field has
 * to be added to decode, encode and the hash alike.
 */
#include "Reelcore/model/Project.h"

#include <nlohmann/json.hpp>

#include "Reelcore/model/JsonCoding.h"
#include "Reelcore/model/StoreLocales.h"
#include "Reelcore/platform/TextUtil.h"
#include "Reelcore/platform/Files.h"
#include "Reelcore/platform/Paths.h"

namespace reelcore {

namespace fs = std::filesystem;
using JsonCoding::Json;

// MARK: Music

PreviewProject::Music::Music(std::string file, std::optional<double> start, std::optional<double> volume,
                             std::optional<double> fadeIn, std::optional<double> fadeOut)
    : file(std::move(file)), start(start), volume(volume), fadeIn(fadeIn), fadeOut(fadeOut) {}

// Delegates to the plain constructor. The folder comes from savedAt.parent_path(), so savedAt must
// name the project file itself, not its folder.
PreviewProject::Music::Music(const MusicTrack& track, const fs::path& savedAt)
    : Music(relativePath(track.url(), savedAt.parent_path()), track.offset(), track.volume(), track.fadeIn(),
            track.fadeOut()) {}

// The inverse of the constructor that takes a track: the stored path is joined to the project
// file's folder again, and numbers the file left out get their defaults here rather than in the
// struct, so reading and writing a project doesn't add them.
MusicTrack PreviewProject::Music::track(const fs::path& projectFile) const {
    return MusicTrack(platform::paths::standardized(resolve(file, projectFile.parent_path())), start.value_or(0),
                      volume.value_or(1), fadeIn.value_or(MusicTrack::defaultFadeIn),
                      fadeOut.value_or(MusicTrack::defaultFadeOut));
}

// MARK: Project

PreviewProject::PreviewProject(std::string source) : source(std::move(source)) {}

// The path is standardised after joining, so a source such as "../raw/take1.mov" in a project at
// "/p/cuts/a.json" becomes "/p/raw/take1.mov".
fs::path PreviewProject::sourceURL(const fs::path& projectFile) const {
    return platform::paths::standardized(resolve(source, projectFile.parent_path()));
}

// With folder "/p", "media/a.mov" gives "/p/media/a.mov", while "/media/a.mov" stays as it is. An
// empty folder, as for a project file given by bare name, leaves a relative path relative.
fs::path PreviewProject::resolve(std::string_view path, const fs::path& folder) {
    // The tilde has to be expanded before the test for "/": otherwise a path in the home folder
    // would be appended to the project's folder.
    std::string expanded = platform::paths::expandTilde(path);
    if (expanded.starts_with('/')) return expanded;
    return folder / expanded;
}

std::string PreviewProject::relativePath(const fs::path& file, const fs::path& folder) {
    std::string inside = platform::paths::standardized(folder).string();
    // The closing slash makes the prefix test stop at a whole folder name. Without it
    // "/a/project/x.mov" would count as inside "/a/proj". The root already ends in a slash and
    // must not get a second one.
    if (!inside.ends_with('/')) inside += '/';
    std::string path = platform::paths::standardized(file).string();
    // Cutting off inside.size() characters removes the slash too, so "/a/proj/media/x.mov" in
    // "/a/proj" becomes "media/x.mov", with no leading slash that resolve would take for an
    // absolute path.
    if (path.starts_with(inside)) return path.substr(inside.size());
    return path;
}

// Absent lists become empty ones here, so code working with Overlays needn't tell the two apart.
// The language stays optional, because its fallback depends on the use.
Overlays PreviewProject::overlays() const {
    return Overlays{captions.value_or(std::vector<Caption>{}), taps.value_or(std::vector<TapMarker>{}),
                    captionStyle.value_or(CaptionStyle::light), language};
}

// An entry in the map wins over the automatic code and is returned exactly as written. The result
// is empty when there is no entry and AppStoreLocale knows no code either.
std::optional<std::string> PreviewProject::storeLocale(std::string_view locale) const {
    if (storeLocales)
        if (auto it = storeLocales->find(std::string(locale)); it != storeLocales->end()) return it->second;
    return AppStoreLocale::code(locale);
}

// MARK: Reading

namespace {

std::optional<PreviewProject::Music> decodeMusic(const Json& project) {
    const Json* j = JsonCoding::member(project, "music");
    // No "music" member means no song, which isn't an error; a member that is present must be an
    // object with a "file".
    if (!j) return std::nullopt;
    try {
        JsonCoding::requireObject(*j);
        return PreviewProject::Music(JsonCoding::requiredString(*j, "file"), JsonCoding::optionalNumber(*j, "start"),
                                     JsonCoding::optionalNumber(*j, "volume"), JsonCoding::optionalNumber(*j, "fadeIn"),
                                     JsonCoding::optionalNumber(*j, "fadeOut"));
    } catch (const JsonCoding::DecodeError& error) {
        // Rethrown with the outer key added, so the message can tell the song's "start" from the
        // project's own field of the same name.
        throw error.within("music");
    }
}

// Builds the project field by field; the first field that can't be decoded ends the reading with
// an exception, so no half-filled project gets out. Only the keys asked for here are kept: an
// unknown key is not stored and is therefore gone once the project is written again.
PreviewProject decode(const Json& j) {
    using namespace JsonCoding;
    requireObject(j);
    // The source is read first because PreviewProject has no default constructor: there is no
    // project without a recording.
    PreviewProject p(requiredString(j, "source"));
    p.targets = optionalList<std::string>(j, "targets", JsonCoding::stringValue);
    p.orientation = optionalEnum(j, "orientation", orientationFromString);
    p.start = optionalNumber(j, "start");
    p.duration = optionalNumber(j, "duration");
    // Clips, captions and taps are decoded by the conversions that belong to their own types; this
    // function only names the keys.
    p.clips = optionalList<ClipRange>(j, "clips", [](const Json& item) { return item.get<ClipRange>(); });
    p.fit = optionalEnum(j, "fit", fitModeFromString);
    p.pad = optionalBool(j, "pad");
    p.captionStyle = optionalEnum(j, "captionStyle", captionStyleFromString);
    p.captions = optionalList<Caption>(j, "captions", [](const Json& item) { return item.get<Caption>(); });
    p.taps = optionalList<TapMarker>(j, "taps", [](const Json& item) { return item.get<TapMarker>(); });
    p.strings = optionalString(j, "strings");
    p.locales = optionalList<std::string>(j, "locales", JsonCoding::stringValue);
    p.social = optionalBool(j, "social");
    p.output = optionalString(j, "output");
    p.storeLocales = optionalStringMap(j, "storeLocales");
    p.fastlane = optionalBool(j, "fastlane");
    p.language = optionalString(j, "language");
    p.music = decodeMusic(j);
    p.muteRecording = optionalBool(j, "muteRecording");
    p.cleanStatusBar = optionalBool(j, "cleanStatusBar");
    return p;
}

}  // namespace

PreviewProject PreviewProject::load(const fs::path& url) {
    // The file is read before parse enters its try block, so a read failure reaches the caller as
    // it is and isn't reported as an invalid project.
    return parse(platform::files::readAll(url), platform::files::lastComponent(url));
}

// Two kinds of failure are folded into ProjectError::invalid: those that JsonCoding describes
// itself and those thrown by nlohmann's own parser or conversions. Callers therefore need to
// handle only one type for bad content.
PreviewProject PreviewProject::parse(std::string_view bytes, const std::string& fileName) {
    try {
        return decode(JsonCoding::parse(bytes));
    } catch (const JsonCoding::DecodeError& error) {
        throw ProjectError::invalid(fileName, error.reason());
    } catch (const nlohmann::json::exception& error) {
        throw ProjectError::invalid(fileName, error.what());
    }
}

// MARK: Writing

namespace {

// Leaves the key out entirely for an absent value instead of writing null. An empty list is
// present and is written as [], so the two remain distinct in the file.
template <class T, class Encode>
void put(Json& object, const char* key, const std::optional<T>& value, Encode encode) {
    if (value) object[key] = encode(*value);
}

Json encodeMusic(const PreviewProject::Music& music) {
    auto o = Json::object();
    o["file"] = music.file;
    try {
        // std::pair deduces const char* from each key, whatever its length, which gives the four
        // pairs the one type that the braced list needs.
        for (auto [key, value] : {std::pair{"start", music.start}, std::pair{"volume", music.volume},
                                  std::pair{"fadeIn", music.fadeIn}, std::pair{"fadeOut", music.fadeOut}})
            if (value) o[key] = JsonCoding::number(*value, key);
    } catch (const JsonCoding::EncodeError& error) {
        throw error.within("music");
    }
    return o;
}

Json encode(const PreviewProject& p) {
    using JsonCoding::number;
    // Two encoders serve most fields: `same` relies on the value's own conversion to JSON, `named`
    // writes an enum as its text so that the matching ...FromString function can read it back.
    const auto same = [](const auto& value) { return Json(value); };
    const auto named = [](auto value) { return Json(toString(value)); };
    auto o = Json::object();
    o["source"] = p.source;
    put(o, "targets", p.targets, same);
    put(o, "orientation", p.orientation, named);
    // Numbers don't go through `same`, because the check for non-finite values needs the field's
    // name for its error.
    put(o, "start", p.start, [](double v) { return number(v, "start"); });
    put(o, "duration", p.duration, [](double v) { return number(v, "duration"); });
    put(o, "clips", p.clips, [&](const std::vector<ClipRange>& clips) {
        return JsonCoding::encodeList(clips, "clips", same);
    });
    put(o, "fit", p.fit, named);
    put(o, "pad", p.pad, same);
    put(o, "captionStyle", p.captionStyle, named);
    put(o, "captions", p.captions, [&](const std::vector<Caption>& captions) {
        return JsonCoding::encodeList(captions, "captions", same);
    });
    put(o, "taps", p.taps, [&](const std::vector<TapMarker>& taps) { return JsonCoding::encodeList(taps, "taps", same); });
    put(o, "strings", p.strings, same);
    put(o, "locales", p.locales, same);
    put(o, "social", p.social, same);
    put(o, "output", p.output, same);
    put(o, "storeLocales", p.storeLocales, same);
    put(o, "fastlane", p.fastlane, same);
    put(o, "language", p.language, same);
    put(o, "music", p.music, encodeMusic);
    put(o, "muteRecording", p.muteRecording, same);
    put(o, "cleanStatusBar", p.cleanStatusBar, same);
    return o;
}

}  // namespace

std::string PreviewProject::encoded() const {
    // Building the document accepts strings with any bytes; nlohmann checks for UTF-8 only in
    // dump. That is why the try block surrounds the dump and turns its type_error into the error
    // that callers of encoded already expect.
    const Json document = encode(*this);
    try {
        // Keys come out sorted (the object is an ordered map); "/" is never escaped.
        return document.dump(2) + "\n";
    } catch (const nlohmann::json::type_error&) {
        throw JsonCoding::EncodeError("can't write the project as JSON: a text in it isn't valid UTF-8");
    }
}

void PreviewProject::write(const fs::path& url) const {
    // A project never takes the place of a file it names.
    std::vector<std::pair<fs::path, std::string>> named{{sourceURL(url), "recording"}};
    // The optional files join the check only when the project names them. Each is resolved against
    // the folder of the new location `url`, since that is how the saved project will be read.
    if (strings) named.emplace_back(resolve(*strings, url.parent_path()), "translations");
    if (music) named.emplace_back(music->track(url).url(), "song");
    for (const auto& [path, what] : named)
        if (platform::files::sameFile(url, path))
            throw platform::files::WriteError(platform::files::lastComponent(url),
                                              std::make_error_code(std::errc::file_exists),
                                              "it is the project's " + what + "; choose another file");
    // encoded() finishes before writeAtomically is called, so a project that can't be encoded
    // leaves an existing file at `url` untouched.
    platform::files::writeAtomically(url, encoded());
}

// Needs no check against the files the project names, as creating never replaces a file that is
// already there.
void PreviewProject::writeNew(const fs::path& url) const { platform::files::createAtomically(url, encoded()); }

// MARK: Errors

static std::string projectMessage(ProjectError::Case kind, const std::string& rawSubject, const std::string& reason,
                                  const std::vector<std::string>& rawLocales) {
    // Names and locales come from files: shown, never obeyed.
    const std::string subject = platform::text::escapedControls(rawSubject);
    // Only the copies for the message are escaped; the error object keeps the raw subject and
    // locales for callers that compare or look them up.
    std::vector<std::string> locales;
    for (const auto& locale : rawLocales) locales.push_back(platform::text::escapedControls(locale));
    switch (kind) {
        case ProjectError::Case::invalid:
            return subject + " isn't a valid project: " + reason + ".";
        case ProjectError::Case::unknownTarget:
            return "Unknown target \"" + subject + "\". Run `reelcut targets`.";
        case ProjectError::Case::unknownLocale:
            return "\"" + subject + "\" isn't in the strings file. It has: " + platform::text::join(locales, ", ") +
                   ".";
        case ProjectError::Case::sameStoreLocale:
            return platform::text::join(locales, " and ") + " would both go to App Store language " + subject +
                   ". Pick one with \"locales\", or map one elsewhere with \"storeLocales\".";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new case lacks its message.
    return {};
}

// The message is built from the members, not the parameters, which have been moved from by then.
// This relies on message_ being declared last in the class, because members are initialised in the
// order of their declaration.
ProjectError::ProjectError(Case kind, std::string subject, std::string reason, std::vector<std::string> locales)
    : kind_(kind),
      subject_(std::move(subject)),
      reason_(std::move(reason)),
      locales_(std::move(locales)),
      message_(projectMessage(kind_, subject_, reason_, locales_)) {}

ProjectError ProjectError::invalid(std::string fileName, std::string reason) {
    return ProjectError(Case::invalid, std::move(fileName), std::move(reason), {});
}

ProjectError ProjectError::unknownTarget(std::string id) { return ProjectError(Case::unknownTarget, std::move(id), {}, {}); }

ProjectError ProjectError::unknownLocale(std::string locale, std::vector<std::string> available) {
    return ProjectError(Case::unknownLocale, std::move(locale), {}, std::move(available));
}

ProjectError ProjectError::sameStoreLocale(std::string code, std::vector<std::string> locales) {
    return ProjectError(Case::sameStoreLocale, std::move(code), {}, std::move(locales));
}

}  // namespace reelcore

// MARK: Hashing

namespace {

using reelcore::detail::hashCombine;

// Declared first so that each overload sees all the others.
template <class T>
void combine(size_t& seed, const T& value);
template <class T>
void combine(size_t& seed, const std::optional<T>& value);
template <class T>
void combine(size_t& seed, const std::vector<T>& values);
template <class K, class V>
void combine(size_t& seed, const std::map<K, V>& values);
// Plain functions win over the generic template for these two types, so they need no std::hash of
// their own. Types without an overload here, such as ClipRange and Music, go to std::hash.
void combine(size_t& seed, const reelcore::Caption& c);
void combine(size_t& seed, const reelcore::TapMarker& t);

template <class T>
void combine(size_t& seed, const T& value) {
    hashCombine(seed, std::hash<T>()(value));
}

template <class T>
void combine(size_t& seed, const std::optional<T>& value) {
    // The presence flag is mixed in before the value, so an absent number and a present 0 feed
    // different input to the hash.
    hashCombine(seed, value.has_value());
    if (value) combine(seed, *value);
}

template <class T>
void combine(size_t& seed, const std::vector<T>& values) {
    // The size marks where a list ends. Without it, moving an element from the end of one list to
    // the start of the next would feed the same sequence of values to the hash.
    hashCombine(seed, values.size());
    for (const auto& value : values) combine(seed, value);
}

template <class K, class V>
void combine(size_t& seed, const std::map<K, V>& values) {
    hashCombine(seed, values.size());
    // std::map iterates in key order, so equal maps give equal hashes however they were filled.
    for (const auto& [key, value] : values) {
        combine(seed, key);
        combine(seed, value);
    }
}

// Equal captions must hash alike, so only fields that take part in their comparison may be mixed
// in here. The same holds for the taps below.
void combine(size_t& seed, const reelcore::Caption& c) {
    combine(seed, c.id);
    combine(seed, c.key);
    combine(seed, c.text);
    combine(seed, c.start);
    combine(seed, c.end);
    combine(seed, c.position);
}

void combine(size_t& seed, const reelcore::TapMarker& t) {
    combine(seed, t.id);
    for (double v : {t.time, t.x, t.y}) combine(seed, v);
}

}  // namespace

size_t std::hash<reelcore::PreviewProject::Music>::operator()(const reelcore::PreviewProject::Music& m) const noexcept {
    size_t h = std::hash<std::string>()(m.file);
    for (const auto& v : {m.start, m.volume, m.fadeIn, m.fadeOut}) combine(h, v);
    return h;
}

// Equality compares every field, so two equal projects mix the same values in the same order and
// agree. A field forgotten here would still give a valid hash, but projects differing only in that
// field would collide.
size_t std::hash<reelcore::PreviewProject>::operator()(const reelcore::PreviewProject& p) const noexcept {
    size_t h = std::hash<std::string>()(p.source);
    combine(h, p.targets);
    combine(h, p.orientation);
    combine(h, p.start);
    combine(h, p.duration);
    combine(h, p.clips);
    combine(h, p.fit);
    combine(h, p.pad);
    combine(h, p.captionStyle);
    combine(h, p.captions);
    combine(h, p.taps);
    combine(h, p.strings);
    combine(h, p.locales);
    combine(h, p.social);
    combine(h, p.output);
    combine(h, p.storeLocales);
    combine(h, p.fastlane);
    combine(h, p.language);
    combine(h, p.music);
    combine(h, p.muteRecording);
    combine(h, p.cleanStatusBar);
    return h;
}
