// does not compile
