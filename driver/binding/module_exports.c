/* The shared module is the driver's code: the core library linked whole, or
 * (with link-time optimisation) its sources compiled once more for the
 * module; the version script keeps only the entries the host looks up by
 * name. This unit exists so the module target has a source of its own. */
int zolpdsvg_module_unit;
