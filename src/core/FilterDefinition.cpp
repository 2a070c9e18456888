#include "core/FilterDefinition.h"

#include "core/Globals.h"

SmartFilterDefinition SmartFilterDefinition::fromGlobals(const std::string& table) {
    SmartFilterDefinition d;
    d.table = table;
    d.pivot = CAMTMT940::filterDRAAIaan;
    d.fields = CAMTMT940::filterveldenAAN;
    d.condField = CAMTMT940::filterVELD;
    d.condOperator = CAMTMT940::filterOPERATOR;
    d.condValue = CAMTMT940::filterWAARDE;
    d.pivotColumn = CAMTMT940::filterDRAAIcolField;
    d.pivotRow = CAMTMT940::filterDRAAIrowField;
    d.pivotValue = CAMTMT940::filterDRAAIvalueField;
    d.pivotAggregate = CAMTMT940::filterDRAAIbewerkingField;
    return d;
}
