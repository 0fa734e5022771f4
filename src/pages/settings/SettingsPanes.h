#pragma once

#include "workspace/PreferencePage.h"

#include <QList>
#include <QWidget>
#include <functional>

namespace parvane {

struct SettingsContext;

/// One pane of the settings page: which pane it is (its title and symbol) and how its cards
/// are made. The factory returns one widget that stacks the pane's cards, built for the
/// interface language of the moment; the page makes it again on a language change.
struct SettingsPane {
    PreferencePage page;
    std::function<QWidget*(SettingsContext&)> make;
};

/// The panes the page lists, in the order of PreferencePage. A pane joins the page by one
/// entry here; a pane whose views do not exist yet has no entry and is not listed.
const QList<SettingsPane>& settingsPanes();

} // namespace parvane
