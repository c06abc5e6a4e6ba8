// Tells when the system's device nodes may have changed, as the system reports
// it. One implementation file per system.
#pragma once

#include <QObject>

#include <memory>

namespace lx730 {

class DeviceChangeWatcher : public QObject {
    Q_OBJECT
  public:
    // Watches what it can: a source the system refuses is left out.
    DeviceChangeWatcher();
    ~DeviceChangeWatcher() override;

  signals:
    void deviceNodesChanged();

  private:
    class Sources;
    std::unique_ptr<Sources> sources_;
};

} // namespace lx730
