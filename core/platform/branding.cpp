#include "core/platform/branding.h"

#include "core/platform/paths.h"

#include <QDir>

#include <mutex>

namespace branding {
namespace {

struct Brand {
    std::mutex mutex;
    QString product_name = QString::fromLatin1(DEFAULT_PRODUCT_NAME);
    QString logo_file = QString::fromLatin1(DEFAULT_LOGO_FILE);
    QString icon_file = QString::fromLatin1(DEFAULT_ICON_FILE);
};

Brand& brand()
{
    static Brand b;
    return b;
}

QString get(QString Brand::*field)
{
    Brand& b = brand();
    std::lock_guard lock(b.mutex);
    return b.*field;
}

void put(QString Brand::*field, const QString& value)
{
    Brand& b = brand();
    std::lock_guard lock(b.mutex);
    b.*field = value;
}

QString ui_path(const QString& file_name)
{
    return QDir::cleanPath(paths::app_root_dir() + QStringLiteral("/ui/") + file_name);
}

} // namespace

QString product_name() { return get(&Brand::product_name); }
void set_product_name(const QString& name) { put(&Brand::product_name, name); }
QString logo_file() { return get(&Brand::logo_file); }
void set_logo_file(const QString& file_name) { put(&Brand::logo_file, file_name); }
QString icon_file() { return get(&Brand::icon_file); }
void set_icon_file(const QString& file_name) { put(&Brand::icon_file, file_name); }

QString logo_path() { return ui_path(logo_file()); }
QString icon_path() { return ui_path(icon_file()); }

void set_brand(const QString& name, const QString& logo, const QString& icon)
{
    Brand& b = brand();
    std::lock_guard lock(b.mutex);
    b.product_name = name;
    b.logo_file = logo;
    b.icon_file = icon;
}

} // namespace branding
