// placeholder while the tree is being built
