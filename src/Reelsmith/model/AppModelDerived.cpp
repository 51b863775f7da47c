// Values the model derives from its state on demand, and the caption checks.
#include <algorithm>
#include <unordered_set>

#include "Reelcore/model/StoreLocales.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"

namespace reelsmith {

using namespace reelcore;

namespace {

// The languages an export renders, for translations (or none).
std::vector<std::optional<std::string>> exportLocalesOf(const CaptionStrings* strings) {
    if (!strings) return {std::nullopt};
    const std::vector<std::string> all = strings->locales();
    std::vector<std::optional<std::string>> locales;
    for (const auto& locale : all)
        if (locale != "Base" || all.size() == 1) locales.emplace_back(locale);
    if (locales.empty()) locales.emplace_back(std::nullopt);
    return locales;
}

std::optional<std::string> storeLocaleOf(const std::optional<std::map<std::string, std::string>>& overrides,
                                         const std::string& locale) {
    if (overrides) {
        if (auto it = overrides->find(locale); it != overrides->end()) return it->second;
    }
    return AppStoreLocale::code(locale);
}

// What the caption checks read of the model, copied (or shared, for the translations) so that they
// can run on the pool while the model changes.
struct CaptionCheckInput {
    ExportOptions document;  // the model's options: what the stage shows and the export writes
    std::shared_ptr<const CaptionStrings> strings;
    std::optional<std::string> previewLocale;
    FrameGeometry geometry;
    std::vector<TimeRange> ranges;
    std::optional<std::map<std::string, std::string>> storeLocaleOverrides;
};

// What the stage can show of options that cannot be exported: the clips as they stand, each kept
// within the recording and after the one before, left out when too short to show, and cut off
// where the longest preview ends; a total short of the shortest preview holds its last frame.
// Nothing when no clip is left.
std::optional<ExportOptions> showable(ExportOptions o, double recordingDuration) {
    std::vector<ClipRange> asked = o.clips;
    if (asked.empty()) asked.push_back({o.start, o.duration ? o.start + *o.duration : recordingDuration});
    std::vector<ClipRange> kept;
    double room = PreviewRules::durationRange.upperBound;
    for (const ClipRange& clip : asked) {
        const double start = std::max(clip.start, kept.empty() ? 0.0 : kept.back().end);
        const double end = std::min({clip.end, recordingDuration, start + room});
        // Written so that a number that is not a number leaves the clip out.
        if (!(end - start >= ClipRange::minimumLength)) continue;
        kept.push_back({start, end});
        room -= end - start;
    }
    if (kept.empty()) return std::nullopt;
    o.clips = std::move(kept);
    o.start = 0;
    o.duration.reset();
    o.padShortClips = true;
    return o;
}

}  // namespace

double AppModel::clipsLength() const {
    requireOwnThread();
    return ClipEditing::clipsLength(clips_);
}

std::vector<PreviewTarget> AppModel::availableTargets() const {
    requireOwnThread();
    if (!source_ || !source_->displaySize.isPortrait()) return PreviewTarget::all();
    std::vector<PreviewTarget> targets;
    std::copy_if(PreviewTarget::all().begin(), PreviewTarget::all().end(), std::back_inserter(targets),
                 [](const PreviewTarget& t) { return t.portrait.has_value(); });
    return targets;
}

std::vector<std::optional<std::string>> AppModel::exportLocales() const {
    requireOwnThread();
    return exportLocalesOf(strings_ ? &*strings_ : nullptr);
}

ExportOptions AppModel::stageOptions() const {
    ExportOptions o = BatchRenderer::localized(options(), strings_ ? &*strings_ : nullptr, previewLocale_).options;
    // The one way the stage differs from the export: it may show the social version.
    if (stageLayout_ == StageLayout::social) o = BatchRenderer::socialVersion(std::move(o));
    return o;
}

const std::optional<ExportPlan>& AppModel::stagePlan() const {
    requireOwnThread();
    static const std::optional<ExportPlan> none;
    if (!source_) return none;
    // The captions and the language do not change a plan: in the App Store layout the stage's plan
    // is the export's, when there is one.
    if (stageLayout_ == StageLayout::appStore && plan_) return plan_;
    if (!stagePlanMade_) {
        stagePlanMade_ = true;
        const ExportOptions options = stageOptions();
        // In the App Store layout the export's plan has failed already: the same options would again.
        stagePlan_ = stageLayout_ == StageLayout::appStore ? std::nullopt : tryPlanFor(options);
        // Clips that cannot be exported are still shown, as far as a plan can hold them.
        if (!stagePlan_)
            if (const auto shown = showable(options, source_->duration)) stagePlan_ = tryPlanFor(*shown);
    }
    return stagePlan_;
}

std::optional<FrameGeometry> AppModel::stageGeometry() const {
    const auto& plan = stagePlan();
    if (!plan) return std::nullopt;
    return FrameGeometry(plan->sourceSize, plan->outputSize, plan->fit, stageOptions().layout);
}

std::vector<CaptionIssue> AppModel::issues(const Uuid& captionID) const {
    requireOwnThread();
    const auto found = warningsByCaption_.find(captionID);
    return found == warningsByCaption_.end() ? std::vector<CaptionIssue>{} : found->second;
}

bool AppModel::isCheckingCaptions() const {
    requireOwnThread();
    return captionChecksStored_ != captionChecks_.current();
}

std::optional<std::string> AppModel::storeLocale(const std::string& locale) const {
    requireOwnThread();
    return storeLocaleOf(storeLocaleOverrides_, locale);
}

void AppModel::refreshCaptionChecks() {
    const quint64 ticket = captionChecks_.advance();
    const platform::CancelToken cancel = captionCheckWork_.renew();
    if (!source_ || !plan_) {
        storeCaptionChecks(ticket, {});
        return;
    }
    // Started once control is back in the event loop: of the refreshes one action makes (a project
    // applied, a caption added and then sorted) only the last copies the captions and runs.
    QMetaObject::invokeMethod(
        this,
        [this, ticket, cancel] {
            if (captionChecks_.isCurrent(ticket)) startCaptionChecks(ticket, cancel);
        },
        Qt::QueuedConnection);
}

void AppModel::startCaptionChecks(quint64 ticket, const platform::CancelToken& cancel) {
    // Captions are measured in the App Store frame, also while the stage shows the social one.
    CaptionCheckInput input{options(),
                            sharedStrings_,
                            previewLocale_,
                            FrameGeometry(source_->displaySize, plan_->outputSize, plan_->fit, OutputLayout::appStore()),
                            plan_->shownRanges(),
                            storeLocaleOverrides_};
    auto checks = runTask(services_.tasks->general(), [input = std::move(input), cancel] {
        const CaptionStrings* strings = input.strings.get();
        CaptionChecks result;
        const BatchRenderer::Localized preview = BatchRenderer::localized(input.document, strings, input.previewLocale);
        result.issues = CaptionCheck::check(preview.options.overlays, input.geometry, input.ranges, input.previewLocale,
                                            preview.missing, cancel);
        for (const CaptionIssue& issue : result.issues)
            if (issue.status == CheckResult::Status::warn) result.warnings[issue.captionID].push_back(issue);
        if (!strings) return result;

        const std::vector<Caption> visible = input.document.overlays.visible(input.ranges).captions;
        for (const auto& locale : exportLocalesOf(strings)) {
            if (!locale) continue;
            cancel.throwIfCancelled();
            const BatchRenderer::Localized localized = BatchRenderer::localized(input.document, strings, locale);
            std::unordered_set<Uuid> missing;
            for (const auto& c : localized.missing) missing.insert(c.id);
            const auto translated = std::count_if(visible.begin(), visible.end(),
                                                  [&](const Caption& c) { return !missing.count(c.id); });
            result.summaries.push_back(LocaleSummary{
                *locale, storeLocaleOf(input.storeLocaleOverrides, *locale), int(translated), int(visible.size()),
                CaptionCheck::check(localized.options.overlays, input.geometry, input.ranges, locale, localized.missing,
                                    cancel)});
        }
        return result;
    });
    whenCurrent(this, captionChecks_, ticket, checks, [this, ticket](Result<CaptionChecks> done) {
        // A run that failed (out of memory, say) leaves the last results standing.
        if (done.ok()) storeCaptionChecks(ticket, std::move(done.value()));
        else captionChecksStored_ = ticket;
    });
}

}  // namespace reelsmith
