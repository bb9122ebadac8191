#pragma once
// The composer of one broadcast: subject, message, channel, audience and the
// flats of the audience "Selected", with a live estimate of the members the
// audience reaches. It saves through BroadcastsService and never delivers:
// delivery is the Broadcasts page's "Send Now".

#include "core/platform/actor.h"
#include "app/services/messaging/broadcasts.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

#include <optional>

class BroadcastDialog : public QDialog {
    Q_OBJECT
public:
    // Without an id the dialog writes a new broadcast.
    BroadcastDialog(const BroadcastsService& service, std::optional<qint64> bid, const Actor& actor,
                    QWidget* parent = nullptr);

    QLabel* heading() const { return heading_; }
    QLineEdit* subject_edit() const { return subject_; }
    QPlainTextEdit* body_edit() const { return body_; }
    QComboBox* channel_combo() const { return channel_; }
    QComboBox* audience_combo() const { return audience_; }
    QLineEdit* selected_flats_edit() const { return selected_flats_; }
    QLabel* audience_count_label() const { return audience_count_; }
    QPushButton* save_button() const { return save_btn_; }
    std::optional<qint64> broadcast_id() const { return bid_; }

Q_SIGNALS:
    // Once, after a successful save, just before the dialog closes.
    void saved();

public Q_SLOTS:
    void update_audience_count();
    void save();

private:
    BroadcastFields collect() const;
    // Adds the broadcast and switches the dialog to editing it.
    void add_new(const BroadcastFields& f);

    BroadcastsService svc_;
    std::optional<qint64> bid_;
    std::optional<BroadcastRecord> existing_;
    QLabel* heading_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QComboBox* channel_ = nullptr;
    QComboBox* audience_ = nullptr;
    QLineEdit* selected_flats_ = nullptr;
    QLabel* audience_count_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    Actor actor_;
};
