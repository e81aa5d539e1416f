#include "net.h"

namespace board {

Net::DriverId Net::AddDriver(std::string who) {
  drivers_.push_back({std::move(who), std::nullopt});
  return drivers_.size() - 1;
}

void Net::Set(DriverId id, std::optional<bool> level) {
  Driver& d = drivers_.at(id);
  if (d.level == level) return;
  const bool was = Level();
  if (d.level) --(*d.level ? high_ : low_);
  d.level = level;
  if (level) ++(*level ? high_ : low_);
  const bool now = Level();
  // A listener may drive the net again; later listeners see the level as it is then.
  if (now != was)
    for (size_t i = 0; i < listeners_.size(); i++) listeners_[i](Level());
}

std::vector<std::string> Net::PullingLow() const {
  std::vector<std::string> who;
  for (const Driver& d : drivers_)
    if (d.level == false) who.push_back(d.who);
  return who;
}

}  // namespace board
