#include "ui/kit/lazy_tab.h"

#include "ui/kit/slot_guard.h"

#include <QTabWidget>
#include <QVBoxLayout>

LazyTab::LazyTab(Build build, QWidget* parent) : QWidget(parent), build_(std::move(build))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QWidget* LazyTab::content()
{
    if (content_ || !build_)
        return content_;
    // Taken first, so a build that asks for its own tab again cannot recurse.
    Build build = std::move(build_);
    build_ = nullptr;
    try {
        content_ = build(this);
    } catch (...) {
        // A build that failed is tried again the next time the tab is needed.
        build_ = std::move(build);
        throw;
    }
    layout()->addWidget(content_);
    // A holder already on screen does not show what is added to it later.
    content_->show();
    Q_EMIT content_built();
    return content_;
}

void LazyTab::build_at(QTabWidget* tabs, int index)
{
    if (auto* lazy = qobject_cast<LazyTab*>(tabs->widget(index)))
        lazy->content();
}

void LazyTab::build_when_current(QTabWidget* tabs)
{
    guarded_connect(tabs, &QTabWidget::currentChanged, tabs, [tabs](int index) { build_at(tabs, index); });
}
