#include "results_column_model.h"

// Defined here so that the interface's virtual table lives in one place.
ResultsColumnModel::~ResultsColumnModel() = default;
