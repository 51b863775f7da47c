// Values the model derives from its state on demand, and the caption checks.
#include <algorithm>
#include <unordered_set>

#include "Reelcore/model/StoreLocales.h"
#include "Reelcore/render/FrameGeometry.h"
#include "Reelsmith/model/AppModel.h"
#include "Reelsmith/model/ClipEditing.h"

namespace reelsmith {

using namespace reelcore;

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
    if (!strings_) return {std::nullopt};
    const std::vector<std::string> all = strings_->locales();
    std::vector<std::optional<std::string>> locales;
    for (const auto& locale : all)
        if (locale != "Base" || all.size() == 1) locales.emplace_back(locale);
    if (locales.empty()) locales.emplace_back(std::nullopt);
    return locales;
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
    // is the export's.
    if (stageLayout_ == StageLayout::appStore) return plan_;
    if (!socialStagePlanMade_) {
        socialStagePlanMade_ = true;
        try {
            socialStagePlan_ = planFor(stageOptions());
        } catch (const std::exception&) {
            socialStagePlan_.reset();
        }
    }
    return socialStagePlan_;
}

std::optional<FrameGeometry> AppModel::stageGeometry() const {
    const auto& plan = stagePlan();
    if (!plan) return std::nullopt;
    return FrameGeometry(plan->sourceSize, plan->outputSize, plan->fit, stageOptions().layout);
}

std::vector<CaptionIssue> AppModel::issues(const Uuid& captionID) const {
    requireOwnThread();
    std::vector<CaptionIssue> found;
    std::copy_if(captionIssues_.begin(), captionIssues_.end(), std::back_inserter(found), [&](const CaptionIssue& i) {
        return i.captionID == captionID && i.status == CheckResult::Status::warn;
    });
    return found;
}

std::optional<std::string> AppModel::storeLocale(const std::string& locale) const {
    requireOwnThread();
    if (storeLocaleOverrides_) {
        if (auto it = storeLocaleOverrides_->find(locale); it != storeLocaleOverrides_->end()) return it->second;
    }
    return AppStoreLocale::code(locale);
}

void AppModel::refreshCaptionChecks() {
    if (!source_ || !plan_) {
        setCaptionIssues({});
        setLocaleSummaries({});
        return;
    }
    // Captions are measured in the App Store frame, also while the stage shows the social one.
    const FrameGeometry geometry(source_->displaySize, plan_->outputSize, plan_->fit, OutputLayout::appStore());
    const std::vector<TimeRange> ranges = plan_->shownRanges();
    const CaptionStrings* strings = strings_ ? &*strings_ : nullptr;

    const ExportOptions document = options();
    const BatchRenderer::Localized preview = BatchRenderer::localized(document, strings, previewLocale_);
    setCaptionIssues(
        CaptionCheck::check(preview.options.overlays, geometry, ranges, previewLocale_, preview.missing));
    if (!strings) {
        setLocaleSummaries({});
        return;
    }

    const std::vector<Caption> visible = overlays_.visible(ranges).captions;
    std::vector<LocaleSummary> summaries;
    for (const auto& locale : exportLocales()) {
        if (!locale) continue;
        const BatchRenderer::Localized localized = BatchRenderer::localized(document, strings, locale);
        std::unordered_set<Uuid> missing;
        for (const auto& c : localized.missing) missing.insert(c.id);
        const auto translated = std::count_if(visible.begin(), visible.end(),
                                              [&](const Caption& c) { return !missing.count(c.id); });
        summaries.push_back(LocaleSummary{
            *locale, storeLocale(*locale), int(translated), int(visible.size()),
            CaptionCheck::check(localized.options.overlays, geometry, ranges, locale, localized.missing)});
    }
    setLocaleSummaries(std::move(summaries));
}

}  // namespace reelsmith
