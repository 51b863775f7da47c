#pragma once

#include <QWidget>

#include "Reelcore/model/Preflight.h"

namespace reelsmith {

// A small outlined capsule that says a rule is not from Apple's written specification ("REPORTED",
// "TESTED"): 9-point bold capitals with 0.5 points of tracking, tertiary, 5 points either side
// and 2 above and below, in a hairline capsule; hovering shows `help`.
class BasisBadge : public QWidget {
    Q_OBJECT
public:
    BasisBadge(const QString& text, const QString& help, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const QString& help() const { return help_; }

    QSize sizeHint() const override;
    QSizeF exactSize() const;

    // The badge of a rule's basis: none for Apple's specification.
    struct Look {
        QString text;
        QString help;
    };
    static std::optional<Look> forBasis(reelcore::CheckResult::Basis basis);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString help_;
};

}  // namespace reelsmith
