#pragma once
// A tab whose content is built the first time it is needed: when its tab
// becomes current, or when code asks for the content. A page of many tabs
// then loads only the one in view; the others cost nothing until visited.

#include <QWidget>

#include <functional>

class QTabWidget;

class LazyTab : public QWidget {
    Q_OBJECT
public:
    // `build` makes the content with the given parent; it runs at most once.
    using Build = std::function<QWidget*(QWidget* parent)>;
    explicit LazyTab(Build build, QWidget* parent = nullptr);

    // The content, built now if it was not yet.
    QWidget* content();
    // The content if it was built, else null.
    QWidget* built_content() const { return content_; }

    // The tab of `tabs` at `index` if it is a LazyTab: built now.
    static void build_at(QTabWidget* tabs, int index);
    // Builds each tab of `tabs` when it becomes current.
    static void build_when_current(QTabWidget* tabs);

Q_SIGNALS:
    // The content was just built and placed.
    void content_built();

private:
    Build build_;
    QWidget* content_ = nullptr;
};
