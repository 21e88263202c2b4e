/*
 * Holds one settings object, defaults until replaced; replacing assigns in place, so references
 * already handed out show the new values.
 */
#include "data/regional.h"

namespace data {

namespace {

RegionalSettings& settingsInForce() {
    static RegionalSettings settings;
    return settings;
}

}  // namespace

const RegionalSettings& regionalSettings() {
    return settingsInForce();
}

void setRegionalSettings(const RegionalSettings& settings) {
    settingsInForce() = settings;
}

}  // namespace data
