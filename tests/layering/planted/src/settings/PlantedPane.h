#pragma once
// A planted fault for the layering check's own test: a settings header outside namespace settings.
class PlantedPane {};
