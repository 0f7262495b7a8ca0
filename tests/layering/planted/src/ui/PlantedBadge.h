#pragma once
// A planted fault for the layering check's own test: a ui header outside namespace ui.
class PlantedBadge {};
