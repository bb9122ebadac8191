#pragma once
// The one widget through which a screen takes a single file: dragged in from
// the desktop or picked in the open-file dialog. It emits the path and leaves
// opening and checking the file to the screen that holds it.

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

class DropZone : public QFrame {
    Q_OBJECT
public:
    // The open-file dialog: (parent, caption, filter) -> chosen path or empty.
    // Tests swap it so no modal dialog opens.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;

    static const QString DEFAULT_FILTER;
    static const QString DEFAULT_HINT;
    static const QString IDLE_TEXT; // "Drop any file here or click Browse"

    explicit DropZone(QWidget* parent = nullptr, const QString& file_filter = QString(),
                      const QString& format_hint = QString());

    // The main line; a holder may write the chosen file's name into it.
    QLabel* main_label() const { return lbl_; }
    const QString& file_filter() const { return file_filter_; }
    void set_file_chooser(FileChooser chooser) { chooser_ = std::move(chooser); }

signals:
    void file_dropped(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The frame's sheet from the live palette, idle or with a drag over it.
    QString zone_sheet() const;
    void default_style();
    void hover_style();
    void browse();

    QString file_filter_;
    QLabel* icon_ = nullptr;
    QLabel* lbl_ = nullptr;
    FileChooser chooser_;
    bool hovering_ = false;
};
