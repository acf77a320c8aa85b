#include "kernel/missions/mission.h"

#include <cmath>
#include <numbers>

#include "kernel/world/map.h"
#include "kernel/world/map_object.h"
#include "utils/event_manager.h"

namespace cx_knl {

Mission::Mission(Map *map) {
    setMap(map);
}

Mission::~Mission() {
    clrNavigationGraph();
}

void Mission::setMap(Map *map) {
    map_ = map;
    levels_ = map != nullptr ? map->maxZ() : 0;
}

void Mission::endWithStatus(Status status) {
    status_ = status;
    EventManager::fire<MissionEndedEvent>(status);
}

void Mission::setViewport(cx_eng::Point2D corner, int width, int height, int marginX, int marginY) {
    hasView_ = true;
    viewCorner_ = corner;
    viewWidth_ = width;
    viewHeight_ = height;
    viewMarginX_ = marginX;
    viewMarginY_ = marginY;
}

void Mission::clearViewport() {
    hasView_ = false;
}

bool Mission::isObjectInView(const MapObject *object) const {
    if (object == nullptr || !hasView_ || map_ == nullptr) {
        return true;
    }
    cx_eng::Point2D screen;
    map_->tileToScreenPoint(object->position(), &screen);
    return screen.x >= viewCorner_.x - viewMarginX_ &&
           screen.x <= viewCorner_.x + viewWidth_ + viewMarginX_ &&
           screen.y >= viewCorner_.y - viewMarginY_ &&
           screen.y <= viewCorner_.y + viewHeight_ + viewMarginY_;
}

void Mission::setWind(int direction, int strength) {
    windDirection_ = direction;
    windStrength_ = strength;
}

void Mission::windDeltaPerSubstep(double &wx, double &wy) const {
    const double angle = windDirection_ * 2.0 * std::numbers::pi / 256.0;
    wx = windStrength_ * std::sin(angle);
    wy = windStrength_ * std::cos(angle);
}

} // namespace cx_knl
