#pragma once
// "Waive / settle": reduces one demand by a waiver, a concession or a
// settlement of at most its outstanding.

#include "core/platform/actor.h"
#include "app/pages/common/widgets_fwd.h"
#include <QDialog>
#include <QString>

struct AdjustValues {
    QString type; // WAIVER, CONCESSION or SETTLEMENT
    double amount = 0.0;
    QString reason;
};

class AdjustDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdjustDialog(double outstanding, const Actor& actor, QWidget* parent = nullptr);

    AdjustValues values() const;

    QComboBox* kind = nullptr;
    QDoubleSpinBox* amount = nullptr;
    QTextEdit* reason = nullptr;

private:
    Actor actor_;
};
