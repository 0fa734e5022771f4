#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace parvane::support {

/// Points HOME and the XDG data, config, cache and runtime homes at a fresh temporary folder
/// and forgets every preference suite loaded so far, so a test never touches the real home.
/// The test main installs one for the whole process; a test that needs a clean home of its
/// own creates another (the previous one comes back when it is destroyed).
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const;   ///< stands for Application Support
    QString configHome() const; ///< where preference suites live

private:
    QTemporaryDir dir_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace parvane::support
