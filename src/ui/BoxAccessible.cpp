#include "ui/BoxAccessible.h"

#include "ui/BoxWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextEdit>

namespace pelmark {

namespace {

// The box's text as it is shown, lines joined by LF; a leaf, so no screen
// reader wanders into the view's viewport and scroll bars.
class BoxTextAccessible : public QAccessibleWidget {
public:
    explicit BoxTextAccessible(QTextEdit* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QTextEdit*>(widget())->toPlainText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

bool IsBoxText(QObject* object)
{
    return object->objectName() == QLatin1String("Text") && qobject_cast<BoxWindow*>(object->parent()) != nullptr;
}

}  // namespace

QAccessibleInterface* BoxAccessible(const QString& className, QObject* object)
{
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(BoxWindow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    if (className == QLatin1String(QTextEdit::staticMetaObject.className()) && IsBoxText(object))
        return new BoxTextAccessible(static_cast<QTextEdit*>(object));
    return nullptr;
}

void InstallBoxAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(BoxAccessible);
        return true;
    }();
    (void)installed;
}

QString IconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Question: return QString::fromUtf8("Вопрос");
    case MsgIcon::Warning: return QString::fromUtf8("Предупреждение");
    case MsgIcon::Error: return QString::fromUtf8("Ошибка");
    case MsgIcon::Information: return QString::fromUtf8("Сведения");
    case MsgIcon::None: break;
    }
    return {};
}

}  // namespace pelmark
