#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/MapView.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <memory>

// A location message's pin: a circular region's centre and radius with a
// title and subtitle.
class QVAnnotation : public os::MapAnnotation {
public:
    QVAnnotation(const os::CircularRegion& region, const QString& title, const QString& subtitle);

    os::Coordinate coordinate() const override { return m_coordinate; }
    QString title() const override { return m_title; }
    QString subtitle() const override { return m_subtitle; }
    const os::CircularRegion& region() const { return m_region; }
    double radius() const { return m_radius; }
    void setRadius(double metres) { m_radius = metres; }

private:
    os::CircularRegion m_region;
    QString m_title;
    QString m_subtitle;
    double m_radius = 0;
    os::Coordinate m_coordinate;
};

// A location message on a map: a pin at its position, titled with its places.
class QVDisplayLocationViewController : public os::ViewController {
    Q_OBJECT
public:
    static constexpr double kRegionRadius = 10;  // metres around the pin
    static constexpr double kShownMeters = 150;  // the map's extent, both ways

    explicit QVDisplayLocationViewController(QObject* owner = nullptr);

    std::shared_ptr<QVMessageModel> message() const { return m_message; }
    void setMessage(std::shared_ptr<QVMessageModel> message) { m_message = std::move(message); }
    // Made on first use, the size of the controller's view.
    os::MapView* mapView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<QVMessageModel> m_message;
    QPointer<os::MapView> m_mapView;
};

// An emotion message's screen: its title only.
class QVDisplayEmotionViewController : public os::ViewController {
    Q_OBJECT
public:
    using os::ViewController::ViewController;
    void viewDidLoad() override;
};
