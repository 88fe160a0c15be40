f() {
init2 my_init 2init  /* init */ x;
}
