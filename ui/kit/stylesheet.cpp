/*
 * Builds the application's style sheet from one template, filling in the theme's colours and the
 * paths of small images drawn when first needed. get_stylesheet first swaps the $ names for image
 * declarations, which come from image_declaration with the shapes given by arrow_declaration and
 * tick_declaration, and then replaces the @ keys in a single pass. The images stay on disk between
 * calls and runs, while the text is put together anew each time. An image that cannot be made only
 * costs its arrow or tick, as the rule then says that there is none.
 */
#include "ui/kit/stylesheet.h"

#include "ui/kit/theme.h"

#include <QColor>
#include <QDir>
#include <QPen>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>

namespace theme {
namespace {

// The rules, in order (a later rule wins over an earlier one of equal
// specificity, e.g. the round radio indicator after the shared 4px one).
// @key is replaced by THEME's current value for key; $..._arrow by the image
// of an arrow in the text_secondary colour, $check_tick by the tick of a
// checked box.
constexpr const char16_t* kTemplate = uR"QSS(
* {
    font-family: 'Segoe UI', 'Calibri', 'Inter', sans-serif;
    font-size: 12px;
    color: @text_primary;
    border: none;
    outline: none;
}
QWidget { background-color: @bg_main; }
QMainWindow { background-color: @bg_main; }
/* Text lines show the card or tile they sit on, not the page colour. */
QLabel { background-color: transparent; }

#sidebar {
    background-color: @bg_sidebar;
    border-right: 1px solid @border;
    min-width: 220px;
    max-width: 220px;
}
#sidebar_logo {
    background-color: @bg_sidebar;
    padding: 20px 18px 14px 18px;
    border-bottom: 1px solid @border;
}
#company_text { font-size: 11px; color: @text_secondary; padding-top: 3px; }
#nav_section {
    color: @text_dim;
    font-size: 10px;
    letter-spacing: 1.5px;
    padding: 16px 22px 5px 22px;
    font-weight: bold;
}

#content_area { background-color: @bg_main; }
#page_title {
    font-size: 22px;
    font-weight: 700;
    color: @text_primary;
    padding: 22px 26px 4px 26px;
    letter-spacing: -0.02em;
}
#page_subtitle { font-size: 12px; color: @text_secondary; padding: 0 26px 18px 26px; }
QLabel#table_empty_hint { font-size: 13px; color: @text_secondary; background: transparent; }

#card {
    background-color: @bg_card;
    border-radius: 8px;
    border: 1px solid @border;
    padding: 8px;
    margin: 2px 0;
}

#bento_tile, #bento_tile_good, #bento_tile_warn, #bento_tile_bad {
    border-radius: 10px;
    padding: 10px 12px;
}
#bento_tile { background-color: @bg_card; border: 1px solid @border; }
#bento_tile_good { background-color: @good_soft; border: 1px solid @good; }
#bento_tile_warn { background-color: @warn_soft; border: 1px solid @warn; }
#bento_tile_bad { background-color: @bad_soft; border: 1px solid @bad; }
#bento_label { font-size: 10px; font-weight: 700; color: @text_secondary; letter-spacing: 0.08em; }
#bento_value, #bento_value_good, #bento_value_warn, #bento_value_bad {
    font-size: 20px;
    font-weight: 700;
    letter-spacing: -0.02em;
}
#bento_value { color: @text_primary; }
#bento_value_good { color: @good; }
#bento_value_warn { color: @warn; }
#bento_value_bad { color: @bad; }
#bento_delta { font-size: 11px; color: @text_secondary; }

#status_pill_good {
    background-color: @good_bg;
    color: @good;
    border-radius: 10px;
    padding: 2px 9px;
    font-weight: 600;
    font-size: 11px;
}
#status_pill_warn {
    background-color: @warn_bg;
    color: @warn;
    border-radius: 10px;
    padding: 2px 9px;
    font-weight: 600;
    font-size: 11px;
}
#status_pill_bad {
    background-color: @bad_bg;
    color: @bad;
    border-radius: 10px;
    padding: 2px 9px;
    font-weight: 600;
    font-size: 11px;
}
#status_pill_info {
    background-color: @info_bg;
    color: @info;
    border-radius: 10px;
    padding: 2px 9px;
    font-weight: 600;
    font-size: 11px;
}

#action_card {
    background-color: @bg_card;
    border: 1px solid @border;
    border-radius: 8px;
    padding: 8px 10px;
}
#action_card:hover { border: 1px solid @accent; }
#action_card_title { font-size: 12px; font-weight: 700; color: @text_primary; }
#action_card_subtitle { font-size: 10px; color: @text_secondary; }

QLineEdit, QComboBox, QDateTimeEdit, QTextEdit, QSpinBox, QDoubleSpinBox {
    background-color: @bg_input;
    border: 1px solid @border;
    border-radius: 8px;
    padding: 4px 10px;
    color: @text_primary;
    font-size: 12px;
    selection-background-color: @accent_soft;
    selection-color: @text_primary;
}
QLineEdit:focus, QComboBox:focus, QDateTimeEdit:focus, QTextEdit:focus, QDoubleSpinBox:focus {
    border: 1px solid @border_focus;
    background-color: @bg_card;
}
QLineEdit:disabled, QComboBox:disabled, QDateTimeEdit:disabled, QTextEdit:disabled, QSpinBox:disabled,
QDoubleSpinBox:disabled {
    background-color: @bg_main;
    color: @text_dim;
}
QLineEdit[error="true"] { border: 1.5px solid @border_error; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox::down-arrow {
    $combo_arrow
    margin-right: 8px;
    width: 14px;
    height: 6px;
}
QComboBox, QDateTimeEdit { min-height: 20px; }
QComboBox QAbstractItemView {
    background-color: @bg_card;
    border: 1px solid @border;
    border-radius: 8px;
    selection-background-color: @accent_soft;
    selection-color: @text_primary;
    font-size: 12px;
    padding: 4px;
}
QDateTimeEdit::up-button, QDateTimeEdit::down-button,
QSpinBox::up-button, QSpinBox::down-button,
QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {
    width: 28px;
    background: transparent;
    border: none;
    border-left: 1px solid @border;
}
QDateTimeEdit::up-button:hover, QDateTimeEdit::down-button:hover,
QSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover {
    background: @bg_hover;
}
QDateTimeEdit::up-arrow, QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    $spin_up_arrow
    width: 12px;
    height: 7px;
}
QDateTimeEdit::down-arrow, QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    $spin_down_arrow
    width: 12px;
    height: 7px;
}

#field_label {
    font-size: 11px;
    color: @text_secondary;
    font-weight: bold;
    letter-spacing: 0.5px;
    padding-bottom: 3px;
}

QPushButton {
    background-color: @bg_card;
    border: 1px solid @border;
    border-radius: 6px;
    padding: 4px 10px;
    color: @text_primary;
    font-size: 12px;
    font-weight: 500;
    min-height: 26px;
}
QPushButton:hover { background-color: @bg_hover; border-color: @border_2; color: @text_primary; }
QPushButton:pressed { background-color: @accent_soft; }
QPushButton:disabled { background-color: @bg_disabled; color: @text_disabled; }
#btn_primary {
    background-color: @accent;
    border: none;
    border-radius: 6px;
    padding: 5px 14px;
    color: @btn_primary_text;
    font-size: 12px;
    font-weight: 700;
    min-height: 28px;
}
#btn_primary:hover { background-color: @accent_hover; }
#btn_primary:disabled { background-color: @border_2; color: @bg_card; }
#btn_danger {
    background-color: @bad;
    border: none;
    border-radius: 8px;
    padding: 9px 20px;
    color: white;
    font-size: 13px;
    font-weight: 700;
}
#btn_danger:hover { background-color: @bad; }
#btn_icon {
    background: transparent;
    border: 1px solid transparent;
    padding: 6px;
    border-radius: 8px;
    font-size: 14px;
    color: @text_secondary;
    min-height: 0;
}
#btn_icon:hover { background-color: @bg_hover; border-color: @border; color: @text_primary; }

#voucher_type_bar {
    background-color: @bg_card;
    border-radius: 12px;
    border: 1px solid @border;
    padding: 10px 14px;
}

QTableWidget, record_table--RecordTable {
    background-color: @bg_card;
    border: 1px solid @border;
    border-radius: 12px;
    gridline-color: @border;
    selection-background-color: @bg_selected;
    selection-color: @text_primary;
    alternate-background-color: @bg_card_2;
    font-size: 12px;
}
QTableWidget::item, record_table--RecordTable::item { padding: 10px 12px; border-bottom: 1px solid @border; }
QTableWidget::item:selected, record_table--RecordTable::item:selected { background-color: @bg_selected; color: @text_primary; }
QHeaderView::section {
    background-color: @bg_card_2;
    color: @text_secondary;
    font-size: 11px;
    font-weight: bold;
    letter-spacing: 0.5px;
    padding: 10px 12px;
    border: none;
    border-bottom: 1px solid @border;
}

QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }
QScrollBar::handle:vertical { background: @border_2; border-radius: 6px; min-height: 32px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: @text_dim; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QScrollBar:horizontal { background: transparent; height: 12px; }
QScrollBar::handle:horizontal { background: @border_2; border-radius: 6px; min-width: 32px; margin: 2px; }
QScrollBar::handle:horizontal:hover { background: @text_dim; }

QFrame[frameShape="4"], QFrame[frameShape="5"] {
    color: @border;
    background-color: @border;
    max-height: 1px;
}

QStatusBar {
    background-color: @bg_card;
    color: @text_secondary;
    font-size: 11px;
    border-top: 1px solid @border;
    padding: 4px 12px;
}

QToolTip {
    background-color: @bg_card;
    color: @text_primary;
    border: 1px solid @border;
    border-radius: 6px;
    padding: 5px 10px;
    font-size: 11px;
}

QDialog { background-color: @bg_dialog; border: 1px solid @border; border-radius: 12px; }
QMessageBox { background-color: @bg_dialog; font-size: 12px; }

QTabWidget::pane { border: 1px solid @border; border-radius: 10px; background-color: @bg_card; }
QTabBar::tab {
    background-color: transparent;
    color: @text_secondary;
    padding: 9px 20px;
    border-bottom: 2px solid transparent;
    font-size: 12px;
}
QTabBar::tab:selected { color: @accent; border-bottom: 2px solid @accent; font-weight: bold; }
QTabBar::tab:hover { color: @text_primary; }

QAbstractItemView {
    background-color: @bg_card;
    border: 1px solid @border;
    border-radius: 8px;
    selection-background-color: @accent_soft;
    selection-color: @text_primary;
    padding: 4px;
    font-size: 12px;
    outline: none;
}
QAbstractItemView::item { padding: 7px 12px; border-radius: 6px; min-height: 28px; }
/* Headers are item views too; without this they get a framed box of their
   own inside the table. */
QHeaderView { border: none; padding: 0; }

QSplitter::handle { background-color: @border; width: 1px; height: 1px; }

QCheckBox, QRadioButton { background-color: transparent; color: @text_primary; spacing: 6px; }
QCheckBox::indicator, QRadioButton::indicator {
    width: 16px;
    height: 16px;
    border: 1px solid @border_2;
    border-radius: 4px;
    background: @bg_card;
}
QCheckBox::indicator:checked { background: @accent; border-color: @accent; $check_tick }
QRadioButton::indicator { border-radius: 8px; }
QRadioButton::indicator:checked { background: @accent; border-color: @accent; }

QGroupBox {
    background-color: @bg_card;
    border: 1px solid @border;
    border-radius: 12px;
    margin-top: 10px;
    padding-top: 16px;
    font-weight: 600;
    color: @text_primary;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 12px;
    padding: 0 6px;
    color: @text_secondary;
    font-size: 11px;
    text-transform: uppercase;
    letter-spacing: 0.06em;
}
)QSS";

// Qt draws borders with square joins, so the CSS trick of a triangle made of
// one coloured and two transparent borders comes out as a bar; arrows (and
// the check box tick) are small images instead, drawn once per kind, size and
// colour into one folder of the user's cache and kept there: every run of the
// program reuses them, and a run that is killed leaves nothing behind.
QString images_folder()
{
    // Qt derives this folder from the application's name and organisation, so both have to be set
    // before the first style sheet is built, or the images land in another folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Without this check an empty location would turn into "/theme", a folder at the root of the
    // file system.
    if (cache.isEmpty())
        return {};
    const QString folder = cache + QStringLiteral("/theme");
    // mkpath also succeeds when the folder is already there, so later calls pass through here
    // unchanged. An empty result tells image_declaration to do without images.
    return QDir().mkpath(folder) ? folder : QString();
}

// Written whole or not at all: another copy of the program may be looking
// for the same image, and one killed halfway leaves no broken file.
bool save_whole(const QImage& img, const QString& path)
{
    // QSaveFile writes to a temporary file and commit renames it to path. The steps are chained so
    // that a failed open or a failed PNG encoding never reaches commit; the temporary file is then
    // dropped with the object, and path stays as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && img.save(&file, "PNG") && file.commit();
}

// Returns a whole declaration with its semicolon, because the template puts the $ names where a
// declaration stands and adds none itself. draw gets a painter with the colour as its brush and no
// pen, and the size in real pixels. The file name holds the kind, size and colour but nothing of
// the shape: after a change to what draw paints, images already in the cache stay in use unless
// the kind is renamed too.
QString image_declaration(const QString& kind, const QString& colour_text, int w, int h,
                          const std::function<void(QPainter&, qreal, qreal)>& draw)
{
    const QString folder = images_folder();
    // This reads forms such as #rrggbb and colour names. A theme value in a form that only style
    // sheets know, such as rgba(...), is invalid here and gives no image, even though the same
    // value works in a plain colour rule.
    const QColor colour = QColor::fromString(colour_text);
    if (folder.isEmpty() || !colour.isValid())
        return QStringLiteral("image: none;");
    // A downward arrow of 14 by 6 in #445566 becomes arrow-down-14x6-ff445566: HexArgb puts the
    // alpha first, and mid(1) drops the leading #. With the colour in the name, a change of theme
    // finds or draws its own file and never has to overwrite one.
    const QString base = QStringLiteral("%1/%2-%3x%4-%5")
                             .arg(folder, kind)
                             .arg(w)
                             .arg(h)
                             .arg(colour.name(QColor::HexArgb).mid(1));
    const QString path = base + QStringLiteral(".png");
    // The plain image is written last: where it is, both are.
    if (!QFileInfo::exists(path)) {
        // For a 14 by 6 arrow this draws 28 by 12 pixels first and 14 by 6 second. If either
        // cannot be saved, the plain file is not there, so the next call starts again with both.
        for (int scale : {2, 1}) {
            QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised memory. Without the fill, whatever the shape leaves
            // uncovered would show as random pixels.
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            // Filled shapes get no outline, which would widen them past their corner points and be
            // cut off at the edge of the image. A drawing made of strokes has to set its own pen,
            // as the tick does.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // The size passed is that of the scaled image, so draw works in fractions of it and
            // needs to know nothing of the scale.
            draw(p, img.width(), img.height());
            // Painting must be finished before the image is read for saving, and the painter would
            // otherwise stay active on it until the end of the round.
            p.end();
            if (!save_whole(img, scale == 1 ? path : base + QStringLiteral("@2x.png")))
                return QStringLiteral("image: none;");
        }
    }
    // Only the plain file is named: on a high-density screen Qt looks for the file with @2x beside
    // it by itself. The quotes keep a cache path with spaces in one piece.
    return QStringLiteral("image: url(\"%1\");").arg(path);
}

// The arrow is a filled triangle over the full width and height of its image. The direction is
// part of the kind, so the up and down arrows of one size and colour do not share a file.
QString arrow_declaration(const QString& colour_text, bool up, int w, int h)
{
    return image_declaration(up ? QStringLiteral("arrow-up") : QStringLiteral("arrow-down"), colour_text, w, h,
                             [up](QPainter& p, qreal W, qreal H) {
                                 // y grows downwards, so the upward arrow has its base at H and
                                 // its tip at 0. At 14 by 6 the downward one runs through (0, 0),
                                 // (14, 0) and (7, 6).
                                 p.drawPolygon(up ? QPolygonF({QPointF(0, H), QPointF(W, H), QPointF(W / 2, 0)})
                                                  : QPolygonF({QPointF(0, 0), QPointF(W, 0), QPointF(W / 2, H)}));
                             });
}

// The tick of a checked box: a stroke as thick as an eighth of the box.
QString tick_declaration(const QString& colour_text, int size)
{
    return image_declaration(QStringLiteral("tick"), colour_text, size, size, [](QPainter& p, qreal W, qreal H) {
        // The colour is taken from the brush that image_declaration has set, since its pen is
        // switched off. In a 16 pixel box the stroke is 2 pixels wide, in the double-size image 4,
        // so both look the same on screen.
        QPen pen(p.brush().color(), W / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // With the brush now copied into the pen, only the stroke is wanted.
        p.setBrush(Qt::NoBrush);
        // In a 16 pixel box the stroke goes from about (3.5, 8.3) down to (6.7, 11.5) and up to
        // (12.5, 4.8). The distance to the edges leaves room for the round ends, which reach half
        // the pen's width beyond the points.
        p.drawPolyline(QPolygonF({QPointF(W * 0.22, H * 0.52), QPointF(W * 0.42, H * 0.72),
                                  QPointF(W * 0.78, H * 0.30)}));
    });
}

} // namespace

QString get_stylesheet()
{
    // The match takes the longest run of these characters, so @bg_card_2 is read as one key and
    // not as @bg_card followed by _2, which replacing key by key could do. A key in the template
    // must therefore be followed by some other character, such as a semicolon or a space, and a
    // key with capitals or a hyphen would not be read whole.
    static const QRegularExpression token(QStringLiteral("@([a-z0-9_]+)"));
    const QString arrow = at(QStringLiteral("text_secondary"));
    // The sizes repeat the width and height given in the template's rules: 14 by 6 for the combo
    // box, 12 by 7 for the spin arrows and 16 for the check box. Change both together, or the
    // image no longer matches the space it is shown in. The tick takes the text colour of the
    // primary button because a checked box has the same accent background as that button.
    const QString tpl = QString::fromUtf16(kTemplate)
                            .replace(QStringLiteral("$combo_arrow"), arrow_declaration(arrow, false, 14, 6))
                            .replace(QStringLiteral("$spin_up_arrow"), arrow_declaration(arrow, true, 12, 7))
                            .replace(QStringLiteral("$spin_down_arrow"), arrow_declaration(arrow, false, 12, 7))
                            .replace(QStringLiteral("$check_tick"),
                                     tick_declaration(at(QStringLiteral("btn_primary_text")), 16));
    QString out;
    // The extra room is for values longer than their keys. It only saves reallocations and sets no
    // limit on the length.
    out.reserve(tpl.size() + 2048);
    // Everything in tpl before this position is already in out, with its keys replaced.
    qsizetype last = 0;
    for (auto it = token.globalMatch(tpl); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // In "color: @bad; }" the match covers positions 7 to 10: "color: " is copied, the value
        // of bad follows, and last becomes 11, so the next round goes on at the semicolon. Offsets
        // refer to tpl, which stays unchanged during the loop, and inserted values are not
        // searched for keys again.
        out += QStringView(tpl).mid(last, m.capturedStart() - last);
        out += at(m.captured(1));  // a missing key fails the whole build
        last = m.capturedEnd();
    }
    // The text after the last key, which includes the closing brace of the final rule, is not
    // copied by the loop.
    out += QStringView(tpl).mid(last);
    return out;
}

} // namespace theme
