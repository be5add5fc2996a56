#pragma once

// Counts the widgets made while it lives, and those of them destroyed again,
// from the events every widget gets when it is made and when it goes (Qt
// sends them through the application's event filters). A screen that makes
// a widget only to throw it away, or one per row where one would do, shows
// here as a count, never as a time. Main thread; needs the application.

#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QObject>
#include <QString>

#include <set>

namespace tltest {

class WidgetCensus : public QObject {
public:
    WidgetCensus() { QCoreApplication::instance()->installEventFilter(this); }
    ~WidgetCensus() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Widgets made since the census began.
    int made() const { return m_made; }
    // Of those, the ones already destroyed again.
    int destroyed() const { return m_destroyed; }
    // The widgets made and still alive, by class name.
    QMap<QString, int> livingByClass() const {
        QMap<QString, int> classes;
        for (QObject* object : m_living)
            classes[QString::fromLatin1(object->metaObject()->className())] += 1;
        return classes;
    }
    // One line per class, for a failure's message.
    QString describeLiving() const {
        QString text;
        const QMap<QString, int> classes = livingByClass();
        for (auto it = classes.constBegin(); it != classes.constEnd(); ++it)
            text += QStringLiteral("%1 x%2\n").arg(it.key()).arg(it.value());
        return text;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Create) {
            ++m_made;
            m_living.insert(watched);
        } else if (event->type() == QEvent::Destroy && m_living.erase(watched) > 0) {
            ++m_destroyed;
        }
        return false;
    }

private:
    int m_made = 0;
    int m_destroyed = 0;
    std::set<QObject*> m_living;
};

}  // namespace tltest
