/*
 * Walks a window's widgets and actions and replaces their texts with translations.
 * TranslateComponent collects the objects and guards each one separately, TranslateWidget picks
 * the texts by control type, and Translated looks up the English original. That original lives in
 * a dynamic property on the object itself, which makes repeated walks and language changes
 * possible without any table here.
 */
#include "ui/translatewidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <exception>

#include "core/debugbox.h"
#include "core/translate.h"
#include "ui/qstringconv.h"

namespace {

// The English text of a control's text kind: kept in a property the first
// time, so a second walk does not look up a translation.
QString English(QObject* object, const char* property, const QString& current) {
  // The first text seen is kept for good, even an empty one; text the program sets later is
  // replaced by the kept one's translation at the next walk.
  QVariant kept = object->property(property);
  if (kept.isValid()) return kept.toString();
  object->setProperty(property, current);
  return current;
}

QString Translated(QObject* object, const char* property, const QString& current) {
  QString english = English(object, property, current);
  // An empty text stays empty and is never looked up.
  if (english.isEmpty()) return english;
  return ToQString(Translate(english.toStdString()));
}

void ApplyWidgetFont(QWidget* w) {
  QFont font = w->font();
  ApplyFontRules(font);
  // Setting a font, even an equal one, would mark it as the widget's own, so it is set only when a
  // rule changed something.
  if (font != w->font()) w->setFont(font);
}

void TranslateAction(QAction* action) {
  if (action->isSeparator() || action->text() == QStringLiteral("-")) return;
  action->setText(Translated(action, "englishText", action->text()));
  if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
    action->setToolTip(Translated(action, "englishToolTip", action->toolTip()));
}

void TranslateWidget(QWidget* w) {
  if (!w->toolTip().isEmpty()) w->setToolTip(Translated(w, "englishToolTip", w->toolTip()));
  if (auto* label = qobject_cast<QLabel*>(w)) {
    ApplyWidgetFont(w);
    label->setTextFormat(Qt::PlainText);
    label->setText(Translated(w, "englishText", label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    ApplyWidgetFont(w);
    button->setText(Translated(w, "englishText", button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    ApplyWidgetFont(w);
    group->setTitle(Translated(w, "englishTitle", group->title()));
  } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    ApplyWidgetFont(w);
    for (int i = 0; i < tabs->count(); ++i) {
      // Originals are kept by tab index (englishTab0, englishTab1), so tabs must keep their order
      // between walks.
      QByteArray property = "englishTab" + QByteArray::number(i);
      tabs->setTabText(i, Translated(w, property.constData(), tabs->tabText(i)));
    }
  } else if (qobject_cast<QTreeView*>(w) || qobject_cast<QHeaderView*>(w)) {
    ApplyWidgetFont(w);
  }
  // Separate from the chain above, since a window can be of any widget type.
  if (w->isWindow()) {
    ApplyWidgetFont(w);
    if (!w->windowTitle().isEmpty()) w->setWindowTitle(Translated(w, "englishTitle", w->windowTitle()));
  }
  // TranslateComponent's own search may reach the same action again; the kept English makes the
  // second visit harmless.
  for (QAction* action : w->actions()) TranslateAction(action);
}

}  // namespace

void ApplyFontRules(QFont& font) {
  if (!Translation || Translation->CurrentBaseID() == 0) return;
  TFontDesc desc;
  desc.name = font.family().toStdString();
  // A font sized in pixels reports point size -1. The rules then get 0, and the size is written
  // back only if they set a positive one.
  desc.size = font.pointSize() > 0 ? font.pointSize() : 0;
  desc.bold = font.bold();
  Translation->ApplyFontRules(desc);
  font.setFamily(QString::fromStdString(desc.name));
  if (desc.size > 0) font.setPointSize(desc.size);
  font.setBold(desc.bold);
}

void TranslateComponent(QWidget* root) {
  if (!root) return;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // findChildren leaves out the root itself.
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    try {
      TranslateWidget(w);
    } catch (const std::exception& e) {
      DebugException("TranslateComponent", e);
    }
  }
  for (QAction* action : root->findChildren<QAction*>()) {
    try {
      TranslateAction(action);
    } catch (const std::exception& e) {
      DebugException("TranslateComponent", e);
    }
  }
}
